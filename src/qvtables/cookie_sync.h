// The viewer's cookie-sync preference: the ad and campaign a viewer last clicked, which later bids prefer.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "json/fields.h"
#include "qvredis/read_through.h"
#include "qvredis/redis_client.h"

namespace qvtables {

// The cached preference of one viewer; both 0 when there is none.
struct Ccookie {
  int64_t Adid = 0;
  int64_t Campaignid = 0;

  QV_RECORD_FIELDS(Ccookie, QV_FIELD(Adid, "Adid", qvjson::kAlways), QV_FIELD(Campaignid, "Campaignid", qvjson::kAlways))
};

// The Redis key of a viewer's preference. The prefix keeps a cookie id that arrives in a bid request from
// naming any other cache entry.
std::string CookieSyncKey(const std::string& cookieid);

// The preference read of one viewer, begun: its Redis read is in flight from construction on, and Take
// finishes it through the 60-second cache, from rv_qv_dsp_cookie_sync on a miss (then the cache store). A
// missing row reads as zeros and is cached as such; a failed query gives zeros for this read only. One dropped
// without Take logs nothing.
class PendingCookieSync {
 public:
  // `back`, when given, runs once the Redis read is back (PendingRead).
  PendingCookieSync(const qvredis::RedisClient& cache, std::string cookieid, std::function<void()> back = nullptr);

  // The preference. Once.
  Ccookie Take();
  // The preference when the Redis read is back and found it: then taken, as Take. Nothing while the read is out or
  // when it missed (the table is then to be asked), and Take is still to be called.
  std::optional<Ccookie> TakeIfCached() { return read_.FinishIfCached(); }

 private:
  std::string cookieid_;
  std::string key_;
  qvredis::PendingRead<Ccookie> read_;  // last: reads key_
};

}  // namespace qvtables
