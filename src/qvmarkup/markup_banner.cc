#include "qvmarkup/markup_banner.h"

#include <algorithm>
#include <cctype>

#include "qvmarkup/markup_html.h"
#include "qvmarkup/markup_image_ad.h"
#include "qvmarkup/markup_script.h"

namespace qvmarkup {
namespace {

constexpr int64_t kBeaconTokenBytes = 5;
constexpr int64_t kScriptTokenBytes = 4;

enum class Storage { kWeb, kHtml, kTxt, kOther };

// The storage type as the banner search matched it: the database compares "web", "html" and "txt" without
// regard to letter case and ignores trailing blanks, so "WEB" and "web " are web banners here too.
Storage StorageOf(std::string_view type) {
  while (!type.empty() && type.back() == ' ') type.remove_suffix(1);
  auto is = [type](std::string_view word) {
    return type.size() == word.size() && std::equal(type.begin(), type.end(), word.begin(), [](char a, char b) {
             return std::tolower(static_cast<unsigned char>(a)) == b;
           });
  };
  if (is("web")) return Storage::kWeb;
  if (is("html")) return Storage::kHtml;
  if (is("txt")) return Storage::kTxt;
  return Storage::kOther;
}

}  // namespace

std::string BannerMarkup25(const UrlBases& bases, const MarkupAd& ad, const ViewerUrls& urls,
                           std::string_view dmp_pixel, std::string_view web_response_type, TokenSource draw_token) {
  switch (StorageOf(ad.Storagetype)) {
    case Storage::kWeb: {
      std::string image = ImageUrl(bases, ad.Filename);
      if (web_response_type == "html") {
        return BannerHtml25(urls.click, image, ad.Width, ad.Height, draw_token(kBeaconTokenBytes),
                            {urls.impression, dmp_pixel, urls.cookie_sync});
      }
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
  return std::string();
}

std::string BannerMarkup(const UrlBases& bases, const MarkupAd& ad, const ViewerUrls& urls, TokenSource draw_token) {
  const Storage storage = StorageOf(ad.Storagetype);
  if (storage == Storage::kWeb) {
    return ImageAdXml(urls.click, ImageUrl(bases, ad.Filename), ad.Width, ad.Height,
                      {urls.impression, urls.cookie_sync});
  }
  if (storage == Storage::kHtml || storage == Storage::kTxt) {
    std::string script_token = draw_token(kScriptTokenBytes);
    std::string beacon_token = draw_token(kBeaconTokenBytes);
    if (storage == Storage::kHtml) return HtmlScript(ad.Htmltemplate, urls.impression, script_token, beacon_token);
    return TextScript(urls.click, ad.Bannertext, urls.impression, script_token, beacon_token);
  }
  return std::string();
}

}  // namespace qvmarkup
