/*
 * Wires the ad search stages to the media libraries. Search picks the OpenRTB 2.5 or 3 form of the
 * request and calls the search for its media kind. The filter stages each pass the candidate list
 * and the request on to their library, along with state built once in the constructor.
 * LiveVastBuilder builds the VAST document of a chosen video or audio ad.
 */
#include "server/live_stages.h"

#include "qvaudioad/audioad.h"
#include "qvaudioad/vastxml.h"
#include "qvbannerad/bannerad.h"
#include "qvext/ext_filter.h"
#include "qvmetric/metric_filter.h"
#include "qvnativead/native_request.h"
#include "qvnativead/nativead.h"
#include "qvrequest/keys.h"
#include "qvsource/source_filter.h"
#include "qvtarget/targeting.h"
#include "qvvideoad/vastxml.h"
#include "qvvideoad/videoad.h"

namespace server {
namespace {

using qvgetad::CandidateList;
using qvgetad::MediaKind;

// Maps the kind to its 2.5 search; an impression without that media object gives an empty list.
// Only the banner search takes the Redis client.
CandidateList Search25(MediaKind kind, const openrtb25::Impression& imp, int64_t dsp_id,
                       const qvredis::RedisClient& cache) {
  // deals is held by reference, so this static empty list gives it something to bind to when there
  // is no Pmp.
  static const qvjson::List<openrtb25::Deal> kNoDeals;
  // The Pmp's Private flag, or 0 when the impression has no Pmp.
  const int8_t pmp = imp.Pmp ? imp.Pmp->Private : 0;
  const auto& deals = imp.Pmp ? imp.Pmp->Deals : kNoDeals;
  switch (kind) {
    case MediaKind::kBanner:
      if (imp.Banner) return qvbannerad::GetBannerads25(*imp.Banner, dsp_id, pmp, deals, cache);
      break;
    case MediaKind::kVideo:
      if (imp.Video) return qvvideoad::GetVideoads25(*imp.Video, dsp_id, pmp, deals);
      break;
    case MediaKind::kAudio:
      if (imp.Audio) return qvaudioad::GetAudioads25(*imp.Audio, dsp_id, pmp, deals);
      break;
    case MediaKind::kNative:
      if (!imp.Native) break;
      // A native object that yields no native request gives a null pointer here, and so no
      // candidates.
      if (const openrtb25::Nativefmt* request = qvnativead::NativeRequest25(*imp.Native)) {
        return qvnativead::GetNativeads25(qvnativead::NativeFmt25(*request), dsp_id, pmp, deals);
      }
      break;
  }
  return {};
}

CandidateList Search3(MediaKind kind, const openrtb3::Item& item, int64_t dsp_id, const qvredis::RedisClient& cache) {
  // An item without a placement has nothing to search.
  const openrtb3::Placement* found = item.PlacementOf();
  if (!found) return {};
  const openrtb3::Placement& placement = *found;
  switch (kind) {
    case MediaKind::kBanner:
      // Banner and native both need the Display object; native also needs its Nativefmt.
      if (placement.Display) {
        return qvbannerad::GetBannerads(placement.Display->Mimes, placement.Display->Displayfmt, dsp_id, item.Private,
                                        item.Deal, cache);
      }
      break;
    case MediaKind::kVideo:
      if (placement.Video) return qvvideoad::GetVideoads(*placement.Video, dsp_id, item.Private, item.Deal);
      break;
    case MediaKind::kAudio:
      if (placement.Audio) return qvaudioad::GetAudioads(*placement.Audio, dsp_id, item.Private, item.Deal);
      break;
    case MediaKind::kNative:
      if (placement.Display && placement.Display->Nativefmt) {
        return qvnativead::GetNativeads(qvnativead::NativeFmt3(*placement.Display->Nativefmt), dsp_id, item.Private,
                                        item.Deal);
      }
      break;
  }
  return {};
}

// Gives the libraries a pointer to an optional's media, or null when the optional is empty.
template <typename Media>
const Media* Present(const std::optional<Media>& media) {
  return media ? &*media : nullptr;
}

}  // namespace

// The targeting passes and the ads.txt file cache are built once here and shared by every request;
// the cache bounds come from the file settings.
LiveStages::LiveStages(const settings::FileSettings& files, const qvredis::RedisClient& cache)
    : cache_(cache),
      passes_(qvtarget::LivePasses(cache, files)),
      adstxt_(files.adstxt_dir, files.app_adstxt_dir,
              qvextrafunc::FileCacheLimits{.max_files = files.adstxt_cache_files,
                                           .max_weight = files.adstxt_cache_bytes,
                                           .idle_after = files.file_idle}),
      views_(cache) {}

CandidateList LiveStages::Search(const qvgetad::StageInput& in) const {
  // The DSP id is read from the request details on every search.
  const int64_t dsp_id = in.details().Int(qvrequest::keys::kDspId);
  // A 2.5 impression wins when both forms are present; with neither there are no candidates.
  if (in.imp25()) return Search25(in.kind(), *in.imp25(), dsp_id, cache_);
  if (in.item3()) return Search3(in.kind(), *in.item3(), dsp_id, cache_);
  return {};
}

// Video and audio ads come from the ad server's procedures, called for every request.
bool LiveStages::SearchAlwaysAsksStores(MediaKind kind) const {
  // True only for video and audio.
  return kind == MediaKind::kVideo || kind == MediaKind::kAudio;
}

CandidateList LiveStages::Targeting(CandidateList ads, const qvgetad::StageInput& in) const {
  return qvtarget::Targeting(std::move(ads), in.request25(), in.request3(), in.details(), passes_);
}

CandidateList LiveStages::SourceFilter(CandidateList ads, const qvgetad::StageInput& in) const {
  return qvsource::SourceFilter(std::move(ads), in.request3(), in.request25(), in.details());
}

CandidateList LiveStages::ExtensionFilter(CandidateList ads, const qvgetad::StageInput& in) const {
  // Only the OpenRTB 3 request is passed on, together with the ads.txt cache.
  return qvext::ExtensionFilter(std::move(ads), in.request3(), adstxt_);
}

CandidateList LiveStages::MetricFilter(CandidateList ads, const qvgetad::StageInput& in) const {
  // Gets the 3 item and the 2.5 impression, either of which may be null, together with views_.
  return qvmetric::MetricFilter(std::move(ads), in.item3(), in.imp25(), views_);
}

LiveVastBuilder::LiveVastBuilder(const settings::Settings& settings, const qvredis::RedisClient& cache)
    : cache_(cache), setup_{qvvideoad::VastSettings::From(settings)} {}

qvad::VastDocument LiveVastBuilder::Build(const qvgetad::GetAd& ad, const qvgetad::StageInput& in,
                                          const std::string& resID, const std::string& cookieid, double price) const {
  const openrtb3::Placement* placement = in.item3() ? in.item3()->PlacementOf() : nullptr;
  const openrtb25::Impression* imp = in.imp25();
  // The impression id comes from the 2.5 impression, else from the 3 item, else it is empty.
  const std::string_view impid = imp ? std::string_view(imp->ID) : in.item3() ? in.item3()->ID : std::string_view();
  qvvideoad::VastResult result;
  // For any kind but video or audio, result stays default-constructed and that is what is
  // returned.
  if (in.kind() == qvgetad::MediaKind::kVideo) {
    result =
        qvvideoad::GetVastXML(ad, placement ? Present(placement->Video) : nullptr, imp ? Present(imp->Video) : nullptr,
                              in.details(), resID, impid, cookieid, price, cache_, setup_);
  } else if (in.kind() == qvgetad::MediaKind::kAudio) {
    result =
        qvaudioad::GetVastXML(ad, placement ? Present(placement->Audio) : nullptr, imp ? Present(imp->Audio) : nullptr,
                              in.details(), resID, impid, cookieid, price, cache_, setup_);
  }
  // The VAST text is moved out of result rather than copied.
  return {std::move(result.vastxml), result.skippable};
}

}  // namespace server
