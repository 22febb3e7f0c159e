// The banner searches: the candidate banner ads of one display impression, from the ad-server database through
// a 60-second Redis cache.
//
// A candidate is an active banner of one of the requested sizes and of the storage type the request's MIME type
// implies (any, for "NULL"), whose campaign is an active, funded CPM campaign open to the exchange (`selected_dsp`)
// with the request's private flag, and whose advertiser is in good standing; native banners never are. Rows come
// in falling campaign price (3.0) or in the order the procedure `getAd` gives (2.5).
//
// The list read from the database is cached under a key made of the search inputs, before the private-deal
// filter; the filter runs on every list, read or cached, so each private request gets the copies for its own
// deals. A cached empty list counts as a miss. A failed query or row read returns the error and no list, and
// caches nothing.
//
// In front of Redis, each list read from it or from the database (an empty one too) serves the whole process
// for one second, so a request asks Redis at most once per distinct key, and a busy bidder about once a second.
#pragma once

#include <cstdint>

#include "qvgetad_models/banner_query.h"
#include "qvgetad_models/private_deals.h"
#include "qvgetad_models/search_result.h"
#include "qvmime/mime_type.h"
#include "qvredis/redis_client.h"

namespace qvgetad_models {

// OpenRTB 3.0: the banners of any size in `whQuery`, through the inline banner statement.
AdSearchResult BannerSearch(const SizeClause& whQuery, int64_t dsp_ids, qvmime::StorageType storage_type, int8_t is_pmp,
                            const RequestDeals& deals, const qvredis::RedisClient& redisClient);

// OpenRTB 2.5: the banners of one size, through the procedure `getAd`. Writes the debug line
// "call getAd(?, ?, ?, <storage type>, ?) <width> <height> <exchange> <flag>" to standard output before it
// calls the procedure.
AdSearchResult BannerSearch25(int64_t width_val, int64_t height_val, int64_t dsp_ids, qvmime::StorageType storage_type,
                              int8_t is_pmp, const RequestDeals& deals, const qvredis::RedisClient& redisClient);

// Drops the lists kept in the process (tests that change Redis or the database between searches).
void ForgetLocalBannerLists();

}  // namespace qvgetad_models
