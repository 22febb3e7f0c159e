// The two lookups of a VAST document: the advertiser of the ad's campaign (with the campaign's expiry) and the
// name of each IAB category of the ad.
//
// Each reads an in-process cache first, then Redis ("<prefix><campaign id>", "<prefix><category value>", 60
// seconds), then MySQL, and keeps what it found at every level above the one that answered. A failed Redis read
// is logged as "Key expired or error in getting redis key: " and the error, a failed Redis write as "Error in
// setting redis key: " and the error. A MySQL answer without a row is definite (advertiser 0, no name, the zero
// expiry; an empty category name) and cached like a found one; a failed query gives the same empty values for
// this document only and is cached nowhere.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "json/fields.h"
#include "qvextrafunc/local_cache.h"
#include "qvredis/redis_client.h"
#include "qvvideoad/expiry_time.h"

namespace qvvideoad {

// The advertiser of a campaign, as cached.
struct Cadv {
  int64_t Clientid = 0;
  std::string Clientname;
  std::string Clientexp = std::string(kZeroTime);  // RFC 3339, UTC

  QV_RECORD_FIELDS(Cadv, QV_FIELD(Clientid, "Clientid", qvjson::kAlways),
                   QV_FIELD(Clientname, "Clientname", qvjson::kAlways),
                   QV_FIELD(Clientexp, "Clientexp", qvjson::kAlways))
};

// The name of a category, as cached.
struct Ccat {
  std::string Cname;

  QV_RECORD_FIELDS(Ccat, QV_FIELD(Cname, "Cname", qvjson::kAlways))
};

inline constexpr std::string_view client_table = "rv_clients";
inline constexpr std::string_view campaign_table = "rv_campaigns";
inline constexpr std::string_view sitCat_table = "qorv_site_categories";

class VastLookups {
 public:
  using Clock = std::chrono::steady_clock;

  // How long a definite answer loaded from the database stays in the process; one read from Redis stays only
  // briefly (qvredis::kCopyOfCachedLifetime), so a changed name shows within the Redis lifetime and a second.
  static constexpr std::chrono::seconds kLocalLifetime{10};

  // `advertiser_prefix` and `category_prefix`: the Redis key prefixes ("qvvAdv" and "qvvCat" for video).
  VastLookups(std::string_view advertiser_prefix, std::string_view category_prefix);

  Cadv Advertiser(int64_t campaign_id, const qvredis::RedisClient& redisClient, Clock::time_point now);
  std::string CategoryName(std::string_view value, const qvredis::RedisClient& redisClient, Clock::time_point now);

  // Tests fill the in-process caches to build documents without stores.
  void Remember(int64_t campaign_id, Cadv advertiser, Clock::time_point now);
  void RememberCategory(std::string_view value, std::string name, Clock::time_point now);

 private:
  std::string advertiser_prefix_;
  std::string category_prefix_;
  qvextrafunc::LocalCache<Cadv> advertisers_;
  qvextrafunc::LocalCache<Ccat> categories_;
};

}  // namespace qvvideoad
