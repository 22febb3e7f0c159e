#include "qvtables/cookie_sync.h"

#include "qvdb/qvdb.h"
#include "qvredis/read_through.h"

namespace qvtables {

std::string CookieSyncKey(const std::string& cookieid) { return "cs:" + cookieid; }

Ccookie CookieSyncPreference(const qvredis::RedisClient& cache, const std::string& cookieid) {
  return qvredis::ReadThrough<Ccookie>(cache, CookieSyncKey(cookieid), [&] {
    qvredis::Loaded<Ccookie> loaded;
    qvdb::Error err =
        qvdb::DbQueryRow("SELECT adid, campaignid FROM rv_qv_dsp_cookie_sync WHERE cookieid = ?", cookieid)
            .Scan(loaded.value.Adid, loaded.value.Campaignid);
    if (err && !err.IsNoRows()) {
      loaded.value = Ccookie{};
      loaded.definite = false;
    }
    return loaded;
  });
}

}  // namespace qvtables
