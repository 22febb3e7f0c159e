// One ad, one answer and the URLs they make, shared by the markup tests. The expected URLs are written out
// here once; the tests compare whole markups against them.
#pragma once

#include <cstdint>
#include <string>

#include "qvmarkup/markup_ad.h"
#include "qvmarkup/own_urls.h"

namespace qvad_test {

inline constexpr const char* kHost = "dsp.example.com";
inline constexpr const char* kBidId = "2565a1b2c3d4e5f60718293a4b_2024151430";
inline constexpr const char* kCookieId = "0f1e2d3c4b5a69788796a5b4c3d2e1f00f1e";
inline constexpr const char* kClickSecret = "test-click-secret";

// A "web" banner with plain values: nothing in it needs escaping beyond the landing page as a query value.
inline qvmarkup::MarkupAd PlainAd() {
  return qvmarkup::MarkupAd{.Ad_id = 154,
                            .Placement_id = 12,
                            .Storagetype = "web",
                            .Url = "https://shop.example.com/landing",
                            .Filename = "a1b2c3.jpg",
                            .Icon_image = "icon.png",
                            .Width = 300,
                            .Height = 250,
                            .Htmltemplate = "<div class=\"ad\">Hi</div>",
                            .Bannertext = "Big sale",
                            .Title = "Shoes",
                            .Data_objects = nullptr};
}

inline const char* kClickUrl =
    "https://dsp.example.com:8080/click_url?bannerid=154&zoneid=0&oadest=https%3A%2F%2Fshop.example.com%2Flanding"
    "&bidid=2565a1b2c3d4e5f60718293a4b_2024151430&cookieid=0f1e2d3c4b5a69788796a5b4c3d2e1f00f1e&campaignid=12"
    "&sig=7664ce79d1cb1578dbe8383dd2205e25e4238ac3d58f152c87715772c572994c";
inline const char* kImpressionUrl =
    "https://dsp.example.com:8080/imp_url?bannerid=154&campaignid=12&zoneid=0"
    "&bidid=2565a1b2c3d4e5f60718293a4b_2024151430";
inline const char* kCookieSyncUrl =
    "https://dsp.example.com:8080/cookiesync?v={ad_network_id}&cookieid=0f1e2d3c4b5a69788796a5b4c3d2e1f00f1e";
inline const char* kImageUrl = "https://dsp.example.com/www/images/a1b2c3.jpg";

// The same URLs as markup text: "&" written as "&amp;".
inline const char* kClickUrlInMarkup =
    "https://dsp.example.com:8080/click_url?bannerid=154&amp;zoneid=0&amp;oadest=https%3A%2F%2Fshop.example.com"
    "%2Flanding&amp;bidid=2565a1b2c3d4e5f60718293a4b_2024151430&amp;cookieid=0f1e2d3c4b5a69788796a5b4c3d2e1f00f1e"
    "&amp;campaignid=12&amp;sig=7664ce79d1cb1578dbe8383dd2205e25e4238ac3d58f152c87715772c572994c";
inline const char* kImpressionUrlInMarkup =
    "https://dsp.example.com:8080/imp_url?bannerid=154&amp;campaignid=12&amp;zoneid=0"
    "&amp;bidid=2565a1b2c3d4e5f60718293a4b_2024151430";
inline const char* kCookieSyncUrlInMarkup =
    "https://dsp.example.com:8080/cookiesync?v={ad_network_id}&amp;cookieid=0f1e2d3c4b5a69788796a5b4c3d2e1f00f1e";

}  // namespace qvad_test
