// The URLs of this server that a bid carries for the viewer's browser (click, impression, cookie sync) and the
// image URLs of the ad server's creatives.
//
// Every query value is percent-encoded (escape.h), so the endpoint reads back exactly the id, cookie id or
// landing page that went in, even when it holds "&", "#" or "=". The results are plain URLs: where they land in
// markup, the markup escapes them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "qvmarkup/markup_ad.h"

namespace qvmarkup {

// The two bases made from the public host name (no scheme, no port) and the public port, once at start.
struct UrlBases {
  std::string server;  // "https://" host ":" port: where exchanges and browsers reach the tracking endpoints
  std::string images;  // "https://" host "/www/images/": the ad server's image directory on the default port

  // The public port is the one the bidder is reached on, which differs from the listening port behind a load
  // balancer; 443, the default of https, is left out of the URL.
  static UrlBases ForHost(std::string_view public_host, uint16_t public_port = 8080);
};

// ".../click_url?bannerid=..&zoneid=0&oadest=..&bidid=..&cookieid=..&campaignid=..&sig=..": the click endpoint
// counts the click and redirects to `landing_url`. `sig` signs the banner id, landing URL and bid id with
// `click_secret` (click_signature.h): the endpoint redirects only where it holds.
std::string ClickUrl(const UrlBases& bases, std::string_view click_secret, int64_t ad_id, std::string_view landing_url,
                     std::string_view bid_id, std::string_view cookie_id, int64_t campaign_id);

// ".../imp_url?bannerid=..&campaignid=..&zoneid=0&bidid=..".
std::string ImpressionUrl(const UrlBases& bases, int64_t ad_id, int64_t campaign_id, std::string_view bid_id);

// ".../cookiesync?v={ad_network_id}&cookieid=..": "{ad_network_id}" is sent as it stands; nothing here or at
// the endpoint replaces it.
std::string CookieSyncUrl(const UrlBases& bases, std::string_view cookie_id);

// The image base followed by the file name as the ad server stored it.
std::string ImageUrl(const UrlBases& bases, std::string_view file_name);

// The three viewer URLs of one bid, made once and shared by its markup or native object.
struct ViewerUrls {
  std::string click;
  std::string impression;
  std::string cookie_sync;
};

// `bid_id` is the answer's bid id (responseId); `cookie_id` the viewer's cookie id of this run; `click_secret`
// signs the click URL.
ViewerUrls MakeViewerUrls(const UrlBases& bases, std::string_view click_secret, const MarkupAd& ad,
                          std::string_view bid_id, std::string_view cookie_id);

}  // namespace qvmarkup
