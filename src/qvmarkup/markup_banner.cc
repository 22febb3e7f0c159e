/*
 * Builds a bid's banner markup from the ad's exact storage type. It draws the random tokens the
 * chosen markup needs from `draw_token`, then hands the click, impression, cookie-sync and (for
 * 2.5) DMP pixel URLs to the HTML, image-ad XML or script builders. The two builders differ only
 * in which beacons they pass, in what order, and in what each storage type becomes.
 */
#include "qvmarkup/markup_banner.h"

#include "qvmarkup/markup_html.h"
#include "qvmarkup/markup_image_ad.h"
#include "qvmarkup/markup_script.h"

namespace qvmarkup {
namespace {

// Drawn as 5 bytes, i.e. 10 hex digits, for the id of a beacon block.
constexpr int64_t kBeaconTokenBytes = 5;
// Drawn as 4 bytes, i.e. 8 hex digits, for a 3.0 script's variable.
constexpr int64_t kScriptTokenBytes = 4;

enum class Storage { kWeb, kHtml, kTxt, kOther };

// The storage type exactly as stored: "WEB" or "web " picks no markup (and so makes no bid), even where the
// database matched it without regard to case or trailing blanks.
Storage StorageOf(std::string_view type) {
  // Compared byte for byte: "Web" or "web " fall to kOther.
  if (type == "web") return Storage::kWeb;
  if (type == "html") return Storage::kHtml;
  if (type == "txt") return Storage::kTxt;
  return Storage::kOther;
}

}  // namespace

std::string BannerMarkup25(const UrlBases& bases, const MarkupAd& ad, const ViewerUrls& urls,
                           std::string_view dmp_pixel, std::string_view web_response_type, TokenSource draw_token) {
  switch (StorageOf(ad.Storagetype)) {
    case Storage::kWeb: {
      std::string image = ImageUrl(bases, ad.Filename);
      // Only the exact text "html" picks the banner HTML; any other response type, the empty one
      // included, gets the image-ad XML.
      if (web_response_type == "html") {
        return BannerHtml25(urls.click, image, ad.Width, ad.Height, draw_token(kBeaconTokenBytes),
                            {urls.impression, dmp_pixel, urls.cookie_sync});
      }
      // The XML takes its beacons in a different order from the HTML: impression, cookie sync, DMP
      // pixel.
      return ImageAdXml(urls.click, image, ad.Width, ad.Height, {urls.impression, urls.cookie_sync, dmp_pixel});
    }
    case Storage::kHtml:
      return HtmlTemplateWithBeacons25(ad.Htmltemplate, draw_token(kBeaconTokenBytes),
                                       {urls.impression, dmp_pixel, urls.cookie_sync});
    case Storage::kTxt:
      return TextLink25(urls.click, ad.Bannertext, draw_token(kBeaconTokenBytes),
                        {urls.impression, dmp_pixel, urls.cookie_sync});
    case Storage::kOther:
      break;
  }
  // The empty markup for an unknown storage type, which makes no bid.
  return std::string();
}

// The 3.0 markups never beacon the DMP pixel.
std::string BannerMarkup(const UrlBases& bases, const MarkupAd& ad, const ViewerUrls& urls, TokenSource draw_token) {
  const Storage storage = StorageOf(ad.Storagetype);
  if (storage == Storage::kWeb) {
    return ImageAdXml(urls.click, ImageUrl(bases, ad.Filename), ad.Width, ad.Height,
                      {urls.impression, urls.cookie_sync});
  }
  if (storage == Storage::kHtml || storage == Storage::kTxt) {
    // The script token is drawn before the beacon token, so a test TokenSource that returns a
    // fixed sequence gives them in that order.
    std::string script_token = draw_token(kScriptTokenBytes);
    std::string beacon_token = draw_token(kBeaconTokenBytes);
    if (storage == Storage::kHtml) return HtmlScript(ad.Htmltemplate, urls.impression, script_token, beacon_token);
    return TextScript(urls.click, ad.Bannertext, urls.impression, script_token, beacon_token);
  }
  return std::string();
}

}  // namespace qvmarkup
