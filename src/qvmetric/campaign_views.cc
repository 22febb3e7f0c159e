/*
 * Decides whether a campaign qualifies on its view settings, reading them through a process-wide
 * local cache, then Redis through ReadThroughLoaded, then a MySQL query whose outcome is marked
 * definite or not. Only definite answers enter the local cache.
 */
#include "qvmetric/campaign_views.h"

#include <string>

#include "qvdb/qvdb.h"
#include "qvextrafunc/local_cache.h"
#include "qvlogger/log.h"
#include "qvredis/read_through.h"

namespace qvmetric {
namespace {

constexpr int64_t kQualifyingPercent = 50;  // a view percent must be above it

// The query filters on the same threshold as kQualifyingPercent, so a campaign that fails it
// yields no row.
constexpr char kQuery[] =
    "SELECT qorv_viewpercent, qorv_viewtime FROM rv_campaigns "
    "WHERE campaignid = ? AND status = 0 AND budget_status = 0 AND qorv_viewpercent > 50";

qvextrafunc::LocalCache<Ccamp>& LocalAnswers() {
  // This cache is function-local static, so it is shared by every StoredCampaignViews in the
  // process.
  static qvextrafunc::LocalCache<Ccamp> answers({.capacity = 8192, .lifetime = qvredis::kCacheLifetime});
  return answers;
}

}  // namespace

bool StoredCampaignViews::Qualifies(int64_t campaign) const {
  const std::string key = "qvm" + std::to_string(campaign);
  std::optional<Ccamp> settings = LocalAnswers().Find(key);
  if (!settings) {
    qvredis::Loaded<Ccamp> found = qvredis::ReadThroughLoaded<Ccamp>(cache_, key, [&] {
      qvredis::Loaded<Ccamp> loaded;
      qvdb::NullInt64 view_time;
      qvdb::Error err = qvdb::DbQueryRow(kQuery, campaign).Scan(loaded.value.View_percent, view_time);
      loaded.value.View_time = view_time.Valid ? view_time.Int64 : 0;
      // No row is definite and cached as zeros, which fail the threshold; any other error is
      // logged and left indefinite.
      loaded.definite = !err || err.IsNoRows();
      if (err) {
        loaded.value = Ccamp{};
        if (!loaded.definite) QV_LOG(err.text());
      }
      return loaded;
    });
    if (found.definite) LocalAnswers().Put(key, found.value, found.local_lifetime);
    settings = found.value;
  }
  return settings->View_percent > kQualifyingPercent;
}

void StoredCampaignViews::ForgetLocalAnswers() { LocalAnswers().Clear(); }

}  // namespace qvmetric
