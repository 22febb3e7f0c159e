/*
 * Writes the CompanionAds creative of an audio VAST document. For each companion the request
 * lists, a banner search runs through the CompanionSearch callbacks. The first banner found
 * becomes a Companion element with its size, image type, image URL and signed click URL. Live
 * binds the callbacks to the qvbannerad searches on one Redis client, and callers may pass other
 * callbacks instead.
 */
#include "qvaudioad/companions.h"

#include "qvbannerad/bannerad.h"
#include "qvmarkup/escape.h"
#include "qvvideoad/vast_text.h"

namespace qvaudioad {
namespace {

// The piece of the file name between its first and second dot (all after the first dot when there is only
// one); empty without a dot.
std::string_view Extension(std::string_view file_name) {
  // For "ad.banner.png" this gives "banner", for "ad.png" it gives "png", and for "ad" it gives
  // empty; the result becomes the image/ subtype.
  size_t dot = file_name.find('.');
  if (dot == std::string_view::npos) return {};
  std::string_view rest = file_name.substr(dot + 1);
  return rest.substr(0, rest.find('.'));
}

void AppendCompanion(std::string& out, const qvvideoad::VastDraft& draft, const qvgetad::GetAd& banner) {
  out += "<Companion width=\"";
  qvmarkup::AppendDecimal(out, banner.Width);
  out += "\" height=\"";
  qvmarkup::AppendDecimal(out, banner.Height);
  out += "\">\n<StaticResource creativeType=\"image/";
  qvvideoad::AppendXmlText(out, Extension(banner.Filename));
  out += "\">";
  // The image URL is the ad server setting, then /www/images/, then the file name, escaped as XML
  // text.
  qvvideoad::AppendXmlText(out, draft.setup.settings.ad_server + "/www/images/" + banner.Filename);
  out += "</StaticResource>\n<CompanionClickThrough>";
  // The click URL is signed with the notice secret and built from the bid id, the viewer's cookie
  // id and the banner's placement.
  qvvideoad::AppendCdata(
      out, qvmarkup::ClickUrl(draft.setup.settings.bases, draft.setup.settings.notice_secret, banner.Ad_id, banner.Url,
                              draft.resID, draft.cookieid, banner.Placement_id));
  out += "</CompanionClickThrough>\n</Companion>";
}

void AppendFirst(std::string& out, const qvvideoad::VastDraft& draft, const qvgetad::CandidateList& found) {
  if (!found.empty()) AppendCompanion(out, draft, found.front());
}

}  // namespace

CompanionSearch CompanionSearch::Live(const qvredis::RedisClient& redisClient) {
  // The lambdas refer to these statics and to redisClient, so the Redis client must outlive the
  // returned searches.
  static const qvjson::List<openrtb3::Deal> kNoDeals;
  static const qvjson::List<openrtb25::Deal> kNoDeals25;
  return CompanionSearch{
      .display =
          [&redisClient](const openrtb3::Display& display, int64_t dsp_ids) {
            return qvbannerad::GetBannerads(display.Mimes, display.Displayfmt, dsp_ids, 0, kNoDeals, redisClient);
          },
      .banner25 =
          [&redisClient](const openrtb25::Banner& banner, int64_t dsp_ids) {
            return qvbannerad::GetBannerads25(banner, dsp_ids, 0, kNoDeals25, redisClient);
          },
  };
}

std::string CompanionAds(const qvvideoad::VastDraft& draft, const openrtb3::Audio* audio,
                         const openrtb25::Audio* audio25, const CompanionSearch& search) {
  // The account id is read once and passed to every companion search.
  const int64_t dsp_ids = draft.req_details.Int("dsp_id");
  std::string out;
  // When both pointers are given, only the 3.0 object is used.
  if (audio) {
    if (audio->Comp.empty()) return {};
    out = "<Creative><CompanionAds>";
    for (const openrtb3::Comp& comp : audio->Comp) {
      if (!comp.Display || comp.Display->Displayfmt.absent()) continue;
      AppendFirst(out, draft, search.display(*comp.Display, dsp_ids));
    }
  } else if (audio25) {
    if (audio25->CompanionAd.absent()) return {};
    out = "<Creative><CompanionAds>";
    for (const openrtb25::Banner& banner : audio25->CompanionAd) {
      AppendFirst(out, draft, search.banner25(banner, dsp_ids));
    }
  } else {
    // With neither version given, there is no fragment and no CompanionAds wrapper.
    return {};
  }
  out += "</CompanionAds></Creative>";
  return out;
}

}  // namespace qvaudioad
