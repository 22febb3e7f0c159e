// The banner markup of a bid, chosen by the ad's storage type, compared exactly (letter case and blanks count,
// so "WEB" is another type than "web"):
//
//   Storagetype   OpenRTB 2.5                                        OpenRTB 3.0
//   "web"         image-ad XML with three beacons, or the banner     image-ad XML with two beacons
//                 HTML when the exchange's web response type is
//                 exactly "html"
//   "html"        the ad's HTML with the beacon block                the HTML script
//   "txt"         the text link with the beacon block                the text script
//   other         the empty text: the ad has no markup and makes     the same
//                 no bid
//
// The 2.5 beacons are the impression URL, the exchange's DMP pixel and the cookie-sync URL (the image-ad XML
// holds them in the order impression, cookie sync, DMP pixel); the 3.0 ones leave the DMP pixel out, and its
// scripts beacon only the impression.
//
// A markup with a beacon block draws a new beacon token (5 bytes, 10 hex digits) and a script a new variable
// token (4 bytes, 8 hex digits), before the markup is joined; nothing else is random. Pure otherwise: nothing is
// looked up or kept.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "qvextrafunc/random.h"
#include "qvmarkup/markup_ad.h"
#include "qvmarkup/own_urls.h"

namespace qvmarkup {

// Draws a token of n random bytes as 2n lower-case hex digits.
using TokenSource = std::string (*)(int64_t bytes);

// `urls` are the bid's viewer URLs (MakeViewerUrls); `dmp_pixel` and `web_response_type` the exchange
// account's texts of the request details.
std::string BannerMarkup25(const UrlBases& bases, const MarkupAd& ad, const ViewerUrls& urls,
                           std::string_view dmp_pixel, std::string_view web_response_type,
                           TokenSource draw_token = qvextrafunc::RandToken);

std::string BannerMarkup(const UrlBases& bases, const MarkupAd& ad, const ViewerUrls& urls,
                         TokenSource draw_token = qvextrafunc::RandToken);

}  // namespace qvmarkup
