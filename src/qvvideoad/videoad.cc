/*
 * Runs the video ad search for one video impression in either OpenRTB version. Each function packs
 * the request's duration and bitrate limits and MaxExtended into bounds, then passes them to
 * VideoSearch. With them go the MIME list, the second type list, the linearity, the account id,
 * the PMP flag and the deals. RunAdapter turns the search result into the candidate list.
 */
#include "qvvideoad/videoad.h"

#include "qvgetad_models/adapter.h"
#include "qvgetad_models/vast_search.h"
#include "qvlogger/log.h"

namespace qvvideoad {

qvgetad::CandidateList GetVideoads(const openrtb3::Video& video, int64_t dsp_ids, int8_t pmp,
                                   const qvjson::List<openrtb3::Deal>& deals) noexcept {
  return qvgetad_models::RunAdapter(
      [&] {
        // The VastBounds order is min and max duration, min and max bitrate, then MaxExtended;
        // both versions fill it in this order.
        const qvgetad_models::VastBounds bounds{video.Mindur, video.Maxdur, video.Minbitr, video.Maxbitr,
                                                video.MaxExtended};
        return qvgetad_models::VideoSearch(video.Mime.items(), video.Ctype.items(), video.Linear, bounds, dsp_ids, pmp,
                                           qvgetad_models::RequestDeals(deals));
      },
      [](const qvgetad_models::AdSearchResult& result) {
        // The second callback sees the search's result; here it only logs the error, if there is
        // one.
        if (result.err) QV_LOG(result.err);
      });
}

qvgetad::CandidateList GetVideoads25(const openrtb25::Video& video, int64_t dsp_ids, int8_t pmp,
                                     const qvjson::List<openrtb25::Deal>& deals) noexcept {
  return qvgetad_models::RunAdapter(
      [&] {
        const qvgetad_models::VastBounds bounds{video.MinDuration, video.MaxDuration, video.MinBitrate,
                                                video.MaxBitrate, video.MaxExtended};
        return qvgetad_models::VideoSearch(video.Mimes.items(), video.Protocols.items(), video.Linearity, bounds,
                                           dsp_ids, pmp, qvgetad_models::RequestDeals(deals));
      },
      [](const qvgetad_models::AdSearchResult& result) {
        if (!result.err) return;
        QV_LOG(result.err);
        qvlogger::PrintOperands("Error", result.err);
      });
}

}  // namespace qvvideoad
