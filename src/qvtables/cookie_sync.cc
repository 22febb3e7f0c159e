/*
 * Runs the cookie-sync read: the constructor starts the Redis read of the prefixed key, and Take
 * finishes it with a table query as its fallback.
 */
#include "qvtables/cookie_sync.h"

#include "qvdb/qvdb.h"

namespace qvtables {

std::string CookieSyncKey(const std::string& cookieid) { return "cs:" + cookieid; }

PendingCookieSync::PendingCookieSync(const qvredis::RedisClient& cache, std::string cookieid,
                                     std::function<void()> back)
    : cookieid_(std::move(cookieid)), key_(CookieSyncKey(cookieid_)), read_(cache, key_, std::move(back)) {}

Ccookie PendingCookieSync::Take() {
  return read_
      .Finish([&] {
        qvredis::Loaded<Ccookie> loaded;
        qvdb::Error err =
            qvdb::DbQueryRow("SELECT adid, campaignid FROM rv_qv_dsp_cookie_sync WHERE cookieid = ?", cookieid_)
                .Scan(loaded.value.Adid, loaded.value.Campaignid);
        // Only a real failure, not no rows, drops the scanned values and marks the answer
        // indefinite.
        if (err && !err.IsNoRows()) {
          loaded.value = Ccookie{};
          loaded.definite = false;
        }
        return loaded;
      })
      .value;
}

}  // namespace qvtables
