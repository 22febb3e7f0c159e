/*
 * Turns one chosen video ad into its VAST document. GetVastXML works out the player from whichever
 * OpenRTB video is given and hands off to Build. Build fills a VastDraft's common fragments, adds
 * the impressions and then either the linear or the overlay fragments, and fills the matching one
 * of the sixteen video layouts. Any exception inside is logged and becomes an empty result.
 */
#include "qvvideoad/vastxml.h"
#include "qvlogger/recovered_failure.h"

#include <algorithm>
#include <cctype>

#include "qvgetad/stage.h"
#include "qvmarkup/escape.h"
#include "qvvideoad/vast_fragments.h"
#include "qvvideoad/vast_text.h"
#include "qvvideoad/video_layouts.h"

namespace qvvideoad {
namespace {

using S = VastSlot;

void AppendImpression(std::string& out, std::string_view url) {
  out += "<Impression>";
  AppendCdata(out, url);
  out += "</Impression>";
}

std::string Impressions(const VastDraft& draft) {
  std::string out;
  // The order is kept in the output: billing notice, own impression, cookie sync, then the
  // optional DMP pixel and third-party pixel, each in its own Impression element with CDATA
  // content.
  AppendImpression(out, BillingNoticeUrlFor(draft));
  AppendImpression(out, ImpressionUrlFor(draft));
  AppendImpression(out, CookieSyncUrlFor(draft));
  // An empty dmp_pixel or third-party impression adds no element, rather than an empty one.
  const std::string& dmp_pixel = draft.req_details.Text("dmp_pixel");
  if (!dmp_pixel.empty()) AppendImpression(out, dmp_pixel);
  if (!draft.ad.Vast_thirdparty_impression.empty()) AppendImpression(out, draft.ad.Vast_thirdparty_impression);
  return out;
}

// The overlay image's type: the stored creative type, else the file name's last three characters ("peg" for
// "jpeg"); "jpeg" is written "jpg".
std::string OverlayImageType(const qvgetad::GetAd& ad) {
  std::string type = ad.Vast_creative_type.String;
  if (type.empty()) {
    const std::string& file = ad.Filename;
    // A name shorter than three characters is taken whole, so "ab" gives "ab". "photo.jpeg" gives
    // "peg", which becomes "jpeg" here and then "jpg" below.
    type = file.substr(file.size() < 3 ? 0 : file.size() - 3);
    if (type == "peg") type = "jpeg";
  }
  if (type == "jpeg") type = "jpg";
  return type;
}

std::string NonLinear(const VastDraft& draft) {
  const qvgetad::GetAd& ad = draft.ad;
  // Built once and used by both branches below; an empty click URL leaves the
  // NonLinearClickThrough element out entirely.
  const std::string clickurl = ClickUrlFor(draft, ad.Url);
  std::string click_through;
  if (!clickurl.empty()) {
    click_through = "<NonLinearClickThrough>\n";
    AppendCdata(click_through, clickurl);
    click_through += "\n</NonLinearClickThrough>";
  }
  std::string click_tracking;
  if (!ad.Vast_thirdparty_clicktracking.String.empty()) {
    click_tracking = "<NonLinearClickTracking>\n";
    AppendCdata(click_tracking, ad.Vast_thirdparty_clicktracking.String);
    click_tracking += "\n</NonLinearClickTracking>";
  }
  std::string out;
  // Any format other than "image_overlay" gets a bare NonLinear holding only the click elements,
  // with no size and no resource.
  if (ad.Vast_overlay_format.String != "image_overlay") {
    out = "<NonLinear id=\"overlay\">\n" + click_through + "\n" + click_tracking + "\n</NonLinear>";
    return out;
  }
  std::string mime = "image/" + OverlayImageType(ad);
  // Lowercased after the jpeg rename, which compares exactly: a stored "PNG" gives "image/png",
  // and a stored "JPEG" skips the rename and ends as "image/jpeg".
  std::transform(mime.begin(), mime.end(), mime.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  out = "<NonLinear id=\"overlay\" width=\"";
  qvmarkup::AppendDecimal(out, ad.Vast_overlay_width.Int64);
  out += "\" height=\"";
  qvmarkup::AppendDecimal(out, ad.Vast_overlay_height.Int64);
  out += "\" maintainAspectRatio=\"true\" scalable=\"true\" ";
  // Each optional attribute is added only when it is set, but the separating spaces are written
  // either way.
  if (!ad.Vast_overlay_expandedminduration.String.empty()) {
    out += "minSuggestedDuration=\"";
    AppendXmlText(out, ad.Vast_overlay_expandedminduration.String);
    out += '"';
  }
  out += ' ';
  if (ad.Vast_overlay_expanded_width.Int64 != 0) {
    out += "expandedWidth=\"";
    qvmarkup::AppendDecimal(out, ad.Vast_overlay_expanded_width.Int64);
    out += '"';
  }
  out += ' ';
  if (ad.Vast_overlay_expanded_height.Int64 != 0) {
    out += "expandedHeight=\"";
    qvmarkup::AppendDecimal(out, ad.Vast_overlay_expanded_height.Int64);
    out += '"';
  }
  out += ">\n<StaticResource creativeType=\"";
  AppendXmlText(out, mime);
  out += "\">\n\t";
  AppendCdata(out, draft.setup.settings.ad_server + "/www/images/" + ad.Filename);
  out += "</StaticResource>\n";
  out += click_through;
  out += '\n';
  out += click_tracking;
  out += "\n</NonLinear>";
  return out;
}

void FillWrapper(VastFragments& f, const qvgetad::GetAd& ad, std::string_view tag_url) {
  f[S::kVastAdTagUri] = CdataContent(tag_url);
  // The three wrapper flags are written as decimal integers, exactly as stored.
  f[S::kFallbackOnNoAd] = std::to_string(ad.Vast_wrapper_fallbacknoads);
  f[S::kAllowMultipleAds] = std::to_string(ad.Vast_wrapper_allowmultipleads);
  f[S::kFollowAdditionalWrappers] = std::to_string(ad.Vast_wrapper_followadditional);
}

VastResult Build(const qvgetad::GetAd& ad, const Player& player, const qvrequest::RequestDetails& req_details,
                 std::string_view resID, std::string_view impid, std::string_view cookieid, std::optional<double> price,
                 const qvredis::RedisClient& redisClient, const VastSetup& setup) {
  VastDraft draft(ad, player, req_details, resID, impid, cookieid, price, setup, VastForm::kVideo);
  // A null lookups pointer falls back to the process-wide caches from VideoLookups.
  FillCommon(draft, setup.lookups ? *setup.lookups : VideoLookups(), redisClient);
  VastFragments& f = draft.fragments;
  f[S::kImpression] = Impressions(draft);
  f[S::kConditionalAd] = ad.Is_conditionalad == 1 ? "true" : "false";

  // Width and height double as the kind marker: -3 by -3 is linear and -2 by -2 is an overlay. A
  // mixed pair such as -3 by -2 is neither.
  const bool linear = ad.Width == -3 && ad.Height == -3;
  const bool overlay = ad.Width == -2 && ad.Height == -2;
  // This return comes after FillCommon has run, so lookups may already have been made for an ad
  // that gets no document.
  if (!linear && !overlay) return {};

  const VastVersion version = VersionOfClass(ad.Vast_type);
  VastResult result;
  if (linear) {
    FillLinear(draft);
    f[S::kSkip] = SkipAttribute(player, ad);
    f[S::kAdType] = ad.Ad_type == 1 ? "audio" : "video";
    // skippable is set from the ad's own skip offset, apart from the skip attribute that is
    // written into the document.
    result.skippable = SkippableByOwnOffset(player, ad) ? 1 : 0;
    // A third-party type of 1 writes an inline document; any other value writes a wrapper whose
    // tag URL is Vast_wrapper_url.
    const VastDelivery delivery = ad.Get_third_internal_type == 1 ? VastDelivery::kInline : VastDelivery::kWrapper;
    if (delivery == VastDelivery::kWrapper) FillWrapper(f, ad, ad.Vast_wrapper_url);
    result.vastxml = VideoLayout(version, VastCreative::kLinear, delivery).Fill(f);
  } else {
    f[S::kNonLinear] = NonLinear(draft);
    // This uses the same format test as NonLinear, so an inline overlay carries the image resource
    // and a wrapper carries the bare NonLinear.
    const VastDelivery delivery =
        ad.Vast_overlay_format.String == "image_overlay" ? VastDelivery::kInline : VastDelivery::kWrapper;
    if (delivery == VastDelivery::kWrapper) FillWrapper(f, ad, ad.Vast_overlay_wrapper.String);
    result.vastxml = VideoLayout(version, VastCreative::kOverlay, delivery).Fill(f);
  }
  return result;
}

}  // namespace

VastLookups& VideoLookups() {
  // A function-local static, initialised once on the first call (the language makes that
  // initialisation thread-safe) and shared by every document in the process.
  static VastLookups lookups("qvvAdv", "qvvCat");
  return lookups;
}

VastResult GetVastXML(const qvgetad::GetAd& videoad, const openrtb3::Video* video, const openrtb25::Video* video25,
                      const qvrequest::RequestDetails& req_details, std::string_view resID, std::string_view impid,
                      std::string_view cookieid, std::optional<double> price, const qvredis::RedisClient& redisClient,
                      const VastSetup& setup) {
  // PlayerOf sits inside the try together with Build. A failure in reading the player, in a lookup
  // or in the layout fill therefore ends as an empty result instead of escaping.
  try {
    const Player player = PlayerOf(video, video25);
    return Build(videoad, player, req_details, resID, impid, cookieid, price, redisClient, setup);
  } catch (...) {
    // The source location puts this function into the log line; the empty result then carries no
    // document.
    qvlogger::LogCurrentFailure(std::source_location::current());
    return {};
  }
}

}  // namespace qvvideoad
