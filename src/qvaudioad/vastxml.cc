/*
 * Builds the audio VAST document. A VastDraft gathers the fragments (companions, common fields,
 * impressions and linear parts), and the audio layout turns them into XML only for a linear ad of
 * VAST class 4 with inline type 1. GetVastXML uses the caller's companion searches when given and
 * the live ones otherwise. It catches any failure, logs it and returns an empty result.
 */
#include "qvaudioad/vastxml.h"
#include "qvlogger/recovered_failure.h"

#include "qvaudioad/audio_layout.h"
#include "qvgetad/stage.h"
#include "qvlogger/log.h"
#include "qvvideoad/vast_fragments.h"
#include "qvvideoad/vast_text.h"

namespace qvaudioad {
namespace {

using S = qvvideoad::VastSlot;

// There are always two impression pixels, the own impression URL and then the cookie-sync URL. The
// ad's third-party impression is added as a third only when it is non-empty.
std::string Impressions(const qvvideoad::VastDraft& draft) {
  std::string out = "<Impression>";
  qvvideoad::AppendCdata(out, qvvideoad::ImpressionUrlFor(draft));
  out += "</Impression><Impression>";
  qvvideoad::AppendCdata(out, qvvideoad::CookieSyncUrlFor(draft));
  out += "</Impression>";
  if (!draft.ad.Vast_thirdparty_impression.empty()) {
    out += "<Impression>\n";
    qvvideoad::AppendCdata(out, draft.ad.Vast_thirdparty_impression);
    out += "\n</Impression>";
  }
  return out;
}

qvvideoad::VastResult Build(const qvgetad::GetAd& ad, const openrtb3::Audio* audio, const openrtb25::Audio* audio25,
                            const qvrequest::RequestDetails& req_details, std::string_view resID,
                            std::string_view impid, std::string_view cookieid, std::optional<double> price,
                            const qvredis::RedisClient& redisClient, const qvvideoad::VastSetup& setup,
                            const CompanionSearch& companions) {
  const qvvideoad::Player player = qvvideoad::PlayerOf(audio, audio25);
  qvvideoad::VastDraft draft(ad, player, req_details, resID, impid, cookieid, price, setup,
                             qvvideoad::VastForm::kAudio);
  qvvideoad::VastFragments& f = draft.fragments;
  // Companions are filled before the linear check, so their banner searches run even when no
  // document is made.
  f[S::kCompanionAds] = CompanionAds(draft, audio, audio25, companions);
  // The setup's own lookups take precedence; without them the process-wide audio caches are used.
  qvvideoad::FillCommon(draft, setup.lookups ? *setup.lookups : AudioLookups(), redisClient);
  f[S::kImpression] = Impressions(draft);

  // A non-linear ad returns a default-constructed result, before any skip logic runs.
  if (ad.Width != -3 || ad.Height != -3) return {};
  qvvideoad::FillLinear(draft);
  if (audio) QV_LOG(qvvideoad::SkipAttribute(player, ad));
  qvvideoad::VastResult result;
  // A 2.5 request always gets 0 here, whatever the ad's own skip offset is.
  result.skippable = audio && qvvideoad::SkippableByOwnOffset(player, ad) ? 1 : 0;
  // A linear ad that is not class 4 inline type 1 keeps its skippable value but gets no XML.
  if (ad.Vast_type != 4 || ad.Get_third_internal_type != 1) return result;
  // Ad_type 1 is written as "audio"; any other value is written as "video".
  f[S::kAdType] = ad.Ad_type == 1 ? "audio" : "video";
  result.vastxml = AudioLayout().Fill(f);
  return result;
}

}  // namespace

qvvideoad::VastLookups& AudioLookups() {
  static qvvideoad::VastLookups lookups("qvaAdv", "qvaCat");
  return lookups;
}

qvvideoad::VastResult GetVastXML(const qvgetad::GetAd& audioad, const openrtb3::Audio* audio,
                                 const openrtb25::Audio* audio25, const qvrequest::RequestDetails& req_details,
                                 std::string_view resID, std::string_view impid, std::string_view cookieid,
                                 std::optional<double> price, const qvredis::RedisClient& redisClient,
                                 const qvvideoad::VastSetup& setup, const CompanionSearch* companions) {
  try {
    if (companions) {
      return Build(audioad, audio, audio25, req_details, resID, impid, cookieid, price, redisClient, setup,
                   *companions);
    }
    // The live searches are built anew for each call and bound to this call's Redis client.
    return Build(audioad, audio, audio25, req_details, resID, impid, cookieid, price, redisClient, setup,
                 CompanionSearch::Live(redisClient));
  } catch (...) {
    qvlogger::LogCurrentFailure(std::source_location::current());
    return {};
  }
}

}  // namespace qvaudioad
