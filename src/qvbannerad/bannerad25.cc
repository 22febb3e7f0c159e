/*
 * Runs the OpenRTB 2.5 banner search for one banner object through the shared adapter, which is
 * given the search call and a handler that logs the search's error.
 */
#include "qvbannerad/bannerad.h"
#include "qvgetad_models/adapter.h"
#include "qvgetad_models/banner_search.h"
#include "qvlogger/log.h"
#include "qvmime/mime_type.h"

namespace qvbannerad {

qvgetad::CandidateList GetBannerads25(const openrtb25::Banner& imp, int64_t dsp_ids, int8_t pmp,
                                      const qvjson::List<openrtb25::Deal>& deals,
                                      const qvredis::RedisClient& redisClient) noexcept {
  return qvgetad_models::RunAdapter(
      [&] {
        // The banner's own width and height go into the search as they are, and its MIME list
        // decides the storage type.
        return qvgetad_models::BannerSearch25(imp.W, imp.H, dsp_ids, qvmime::Mime_type(imp.Mimes), pmp,
                                              qvgetad_models::RequestDeals(deals), redisClient);
      },
      [](const qvgetad_models::AdSearchResult& result) {
        // Only the error is logged here; the list is not printed.
        if (result.err) QV_LOG("Error : ", result.err);
      });
}

}  // namespace qvbannerad
