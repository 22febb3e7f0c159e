/*
 * Runs the OpenRTB 3.0 banner search for one display placement through the shared adapter. The
 * handler prints the found list and a marker line to standard output, then logs any error, so the
 * dump is printed even when the search failed.
 */
#include <string>

#include "qvbannerad/bannerad.h"
#include "qvbannerad/list_dump.h"
#include "qvgetad_models/adapter.h"
#include "qvgetad_models/banner_search.h"
#include "qvlogger/log.h"
#include "qvmime/mime_type.h"

namespace qvbannerad {

qvgetad::CandidateList GetBannerads(const qvjson::List<std::string>& mimes,
                                    const qvjson::List<openrtb3::Displayfmt>& displayfmt, int64_t dsp_ids, int8_t pmp,
                                    const qvjson::List<openrtb3::Deal>& deals,
                                    const qvredis::RedisClient& redisClient) noexcept {
  return qvgetad_models::RunAdapter(
      [&] {
        // The size clause is built from every display format of the placement, and the deals are
        // converted to the search's form before the call.
        return qvgetad_models::BannerSearch(qvgetad_models::SizeClause::FromFormats(displayfmt), dsp_ids,
                                            qvmime::Mime_type(mimes), pmp, qvgetad_models::RequestDeals(deals),
                                            redisClient);
      },
      [](const qvgetad_models::AdSearchResult& result) {
        thread_local std::string dump;  // keeps its capacity from one request to the next
        // Each thread has its own buffer, and clearing it drops the previous request's text while
        // keeping the allocated room.
        dump.clear();
        AppendListDump(dump, result.list);
        qvlogger::PrintLine(dump);
        qvlogger::PrintLine("ddddddddddddddd");
        if (result.err) QV_LOG("Error : ", result.err);
      });
}

}  // namespace qvbannerad
