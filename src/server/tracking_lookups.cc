// The store lookups of the tracking endpoints, each behind an in-process cache of definite answers.
#include <chrono>
#include <optional>
#include <string>

#include "qvdb/qvdb.h"
#include "qvextrafunc/dsp_account.h"
#include "qvextrafunc/local_cache.h"
#include "server/tracking_endpoints.h"

namespace server {
namespace {

constexpr std::chrono::seconds kLifetime{60};
// Ids come from outside: no more entries than this are kept (local_cache.h).
constexpr size_t kMaxEntries = 100'000;

double AdminShare(int64_t dsp_id) {
  static qvextrafunc::LocalCache<int64_t, double> shares(kLifetime, kMaxEntries);
  return shares.Get(dsp_id, [dsp_id] {
    qvextrafunc::DspLookup lookup = qvextrafunc::LookupDspAccount("", "", dsp_id);
    return qvextrafunc::Loaded<double>{lookup.account.Admin_share, !lookup.err};
  });
}

std::optional<std::string> LandingUrl(int64_t bannerid) {
  static qvextrafunc::LocalCache<int64_t, std::optional<std::string>> urls(kLifetime, kMaxEntries);
  return urls.Get(bannerid, [bannerid] {
    qvextrafunc::Loaded<std::optional<std::string>> loaded;
    std::string url;
    qvdb::Error err = qvdb::DbQueryRow("SELECT url FROM rv_banners WHERE bannerid = ?", bannerid).Scan(url);
    if (!err) loaded.value = std::move(url);
    loaded.definite = !err || err.IsNoRows();
    return loaded;
  });
}

}  // namespace

TrackingEndpoints LiveTrackingEndpoints(const settings::ServerSettings& config) {
  TrackingEndpoints endpoints;
  endpoints.notice_secret = config.notice_secret;
  endpoints.public_host = config.public_host;
  endpoints.admin_share = AdminShare;
  endpoints.landing_url = LandingUrl;
  return endpoints;
}

}  // namespace server
