/*
 * Adapts the audio object of either OpenRTB version to the shared audio search. Each entry point
 * packs the duration, bitrate and extension limits into VastBounds. It passes these with the
 * mimes, the protocol list, the caller's account, the private-market flag and the request deals to
 * AudioSearch. The search runs inside RunAdapter, which is also given LogError for the result.
 */
#include "qvaudioad/audioad.h"

#include "qvgetad_models/adapter.h"
#include "qvgetad_models/vast_search.h"
#include "qvlogger/log.h"

namespace qvaudioad {
namespace {

void LogError(const qvgetad_models::AdSearchResult& result) {
  // Only the result's error is logged; a result without an error logs nothing.
  if (result.err) QV_LOG(result.err);
}

}  // namespace

qvgetad::CandidateList GetAudioads(const openrtb3::Audio& audio, int64_t dsp_ids, int8_t pmp,
                                   const qvjson::List<openrtb3::Deal>& deals) noexcept {
  return qvgetad_models::RunAdapter(
      [&] {
        const qvgetad_models::VastBounds bounds{audio.Mindur, audio.Maxdur, audio.Minbitr, audio.Maxbitr,
                                                audio.MaxExtended};
        return qvgetad_models::AudioSearch(audio.Mime.items(), audio.Ctype.items(), bounds, dsp_ids, pmp,
                                           qvgetad_models::RequestDeals(deals));
      },
      LogError);
}

qvgetad::CandidateList GetAudioads25(const openrtb25::Audio& audio, int64_t dsp_ids, int8_t pmp,
                                     const qvjson::List<openrtb25::Deal>& deals) noexcept {
  return qvgetad_models::RunAdapter(
      [&] {
        const qvgetad_models::VastBounds bounds{audio.MinDuration, audio.MaxDuration, audio.MinBitrate,
                                                audio.MaxBitrate, audio.MaxExtended};
        // The 2.5 protocol list (Protocols) fills the same search argument as the 3.0 Ctype list.
        return qvgetad_models::AudioSearch(audio.Mimes.items(), audio.Protocols.items(), bounds, dsp_ids, pmp,
                                           qvgetad_models::RequestDeals(deals));
      },
      LogError);
}

}  // namespace qvaudioad
