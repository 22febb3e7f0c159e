#include "qvgetad_models/banner_search.h"

#include <memory>
#include <string>
#include <tuple>
#include <utility>

#include "qvdb/qvdb.h"
#include "qvextrafunc/local_cache.h"
#include "qvgetad_models/row_loop.h"
#include "qvlogger/log.h"
#include "qvredis/read_through.h"

namespace qvgetad_models {
namespace {

using qvgetad::AdRecords;
using qvgetad::CandidateList;
using qvgetad::GetAd;
using SharedList = std::shared_ptr<const CandidateList>;

// How long a list read from Redis or the database serves the process without asking Redis again: short, so a
// list changed in Redis shows within a second, long enough that a busy bidder reads each key about once a
// second instead of once per impression (and a request of many like impressions reads each key once).
constexpr auto kLocalLifetime = std::chrono::seconds(1);
// Distinct search inputs kept at once; sizes come from outside, so the number is bounded.
constexpr size_t kMaxLocalLists = 4096;

qvextrafunc::LocalCache<SharedList>& LocalLists() {
  static qvextrafunc::LocalCache<SharedList> lists({.capacity = kMaxLocalLists, .lifetime = kLocalLifetime});
  return lists;
}

// The result columns of both banner statements, in result-set order: the procedure `getAd` returns the same 21
// columns as the 3.0 select list.
// clang-format off
constexpr auto kBannerColumns = std::tuple{
    &GetAd::Ad_id, &GetAd::Clientid, &GetAd::Clientname, &GetAd::Placement_id, &GetAd::Name, &GetAd::Storagetype,
    &GetAd::Filename, &GetAd::Imageurl, &GetAd::Width, &GetAd::Height, &GetAd::Weight, &GetAd::Url,
    &GetAd::Bannertext, &GetAd::Compiledlimitation, &GetAd::Revenue, &GetAd::Revenue_type, &GetAd::Campaign_weight,
    &GetAd::Htmltemplate, &GetAd::Pmp, &GetAd::Deal_id, &GetAd::SecondRevenue};
// clang-format on

// The cached list of `key` into `list`. A failed read (a missing key included) is logged; a cached empty list
// is a miss as well.
bool ReadCachedList(const qvredis::RedisClient& redisClient, const std::string& key, AdRecords& list) {
  if (qvredis::Error err = redisClient.GetKey(key, list)) {
    QV_LOG("Key : " + key + " expired or error in getting redis key: ", err);
    return false;
  }
  return !list.empty();
}

// The body both searches share. `query`: () -> qvdb::QueryResult, run only when neither the process nor Redis
// has a list. Only definite lists are kept in the process: one read from Redis, or one the database gave. A list
// the process holds is handed out shared: no record is copied unless a private deal changes it.
template <typename Query>
AdSearchResult SearchBanners(const std::string& key, Query&& query, int8_t is_pmp, const RequestDeals& deals,
                             const qvredis::RedisClient& redisClient) {
  SharedList shared = LocalLists().Find(key).value_or(nullptr);
  if (!shared) {
    AdRecords list;
    if (!ReadCachedList(redisClient, key, list)) {
      auto [rows, err] = query();
      if (err) return {{}, std::move(err)};
      qvdb::Error read_err = ReadAds(rows, kBannerColumns, [&](GetAd&& ad) { list.push_back(std::move(ad)); });
      if (read_err) return {{}, std::move(read_err)};
      if (qvredis::Error set_err = redisClient.SetKey(key, list, qvredis::kCacheLifetime)) {
        QV_LOG("Error in setting redis key: ", set_err);
      }
    }
    shared = std::make_shared<const CandidateList>(std::move(list));
    LocalLists().Put(key, shared);
  }
  return {PrivateDealFilter(*shared, is_pmp, deals), {}};
}

}  // namespace

AdSearchResult BannerSearch(const SizeClause& whQuery, int64_t dsp_ids, qvmime::StorageType storage_type, int8_t is_pmp,
                            const RequestDeals& deals, const qvredis::RedisClient& redisClient) {
  const std::string key = BannerCacheKey(whQuery, dsp_ids, storage_type, is_pmp);
  return SearchBanners(
      key, [&] { return qvdb::DbQuery(BannerQuery(whQuery, storage_type), is_pmp, dsp_ids); }, is_pmp, deals,
      redisClient);
}

AdSearchResult BannerSearch25(int64_t width_val, int64_t height_val, int64_t dsp_ids, qvmime::StorageType storage_type,
                              int8_t is_pmp, const RequestDeals& deals, const qvredis::RedisClient& redisClient) {
  const std::string key = BannerCacheKey25(width_val, height_val, dsp_ids, storage_type, is_pmp);
  return SearchBanners(
      key,
      [&] {
        qvlogger::PrintOperands("call getAd(?, ?, ?, " + std::string(storage_type.text()) + ", ?)", width_val,
                                height_val, dsp_ids, is_pmp);
        const qvdb::Arg storage = storage_type.is_null() ? qvdb::Arg(nullptr) : qvdb::Arg(storage_type.text());
        return qvdb::DbQuery(kGetAdCall, width_val, height_val, dsp_ids, storage, is_pmp);
      },
      is_pmp, deals, redisClient);
}

void ForgetLocalBannerLists() { LocalLists().Clear(); }

}  // namespace qvgetad_models
