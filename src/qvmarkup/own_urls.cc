/*
 * Builds this server's click, impression and cookie-sync URLs and the creatives' image URLs, using
 * bases that ForHost computes from the public host and port. Each builder first reserves room from
 * its input sizes through StartAt, then appends fixed query text and percent-encoded values.
 * MakeViewerUrls builds the three viewer URLs of one bid together, from the ad's fields.
 */
#include "qvmarkup/own_urls.h"

#include <charconv>
#include <string>

#include "qvmarkup/click_signature.h"
#include "qvmarkup/escape.h"

namespace qvmarkup {
namespace {

// Room for an encoded value: every byte may become three.
size_t Encoded(std::string_view value) { return value.size() * 3; }
// This is room for one int64 in decimal: 19 digits plus a sign.
constexpr size_t kDecimal = 20;

std::string StartAt(const std::string& base, std::string_view path, size_t room) {
  std::string url;
  url.reserve(base.size() + path.size() + room);
  url += base;
  url += path;
  return url;
}

}  // namespace

UrlBases UrlBases::ForHost(std::string_view public_host, uint16_t public_port) {
  UrlBases bases;
  bases.server.reserve(public_host.size() + 14);
  bases.server.append("https://").append(public_host);
  if (public_port != 443) bases.server.append(":").append(std::to_string(public_port));
  bases.images.reserve(public_host.size() + 21);
  bases.images.append("https://").append(public_host).append("/www/images/");
  return bases;
}

std::string ClickUrl(const UrlBases& bases, std::string_view click_secret, int64_t ad_id, std::string_view landing_url,
                     std::string_view bid_id, std::string_view cookie_id, int64_t campaign_id) {
  // This is room for the signature's query key and its 64 hex digits.
  constexpr size_t kSignatureRoom = 5 + 64;
  std::string url =
      StartAt(bases.server, "/click_url?bannerid=",
              2 * kDecimal + 60 + kSignatureRoom + Encoded(landing_url) + Encoded(bid_id) + Encoded(cookie_id));
  // The banner id is signed as the URL writes it, which is what the endpoint reads back.
  char digits[kDecimal + 4];
  // The buffer holds any int64, so to_chars succeeds and ptr marks the end of the digits. This
  // same view is both appended and signed.
  const std::string_view banner_id(digits, std::to_chars(digits, digits + sizeof digits, ad_id).ptr - digits);
  url += banner_id;
  url += "&zoneid=0&oadest=";
  AppendQueryValue(url, landing_url);
  url += "&bidid=";
  AppendQueryValue(url, bid_id);
  url += "&cookieid=";
  AppendQueryValue(url, cookie_id);
  url += "&campaignid=";
  AppendDecimal(url, campaign_id);
  url.append("&").append(kClickSignatureKey).append("=");
  // The signature covers the raw landing URL and bid id, not the encoded forms written above.
  url += ClickSignature(click_secret, banner_id, landing_url, bid_id);
  return url;
}

std::string ImpressionUrl(const UrlBases& bases, int64_t ad_id, int64_t campaign_id, std::string_view bid_id) {
  std::string url = StartAt(bases.server, "/imp_url?bannerid=", 2 * kDecimal + 40 + Encoded(bid_id));
  AppendDecimal(url, ad_id);
  url += "&campaignid=";
  AppendDecimal(url, campaign_id);
  url += "&zoneid=0&bidid=";
  AppendQueryValue(url, bid_id);
  return url;
}

std::string CookieSyncUrl(const UrlBases& bases, std::string_view cookie_id) {
  // The cookie id is the only value in this URL, so only its encoded size is reserved beyond the
  // fixed text.
  std::string url = StartAt(bases.server, "/cookiesync?v={ad_network_id}&cookieid=", Encoded(cookie_id));
  AppendQueryValue(url, cookie_id);
  return url;
}

// The file name is appended unencoded, with no room reserved beyond its own length.
std::string ImageUrl(const UrlBases& bases, std::string_view file_name) { return StartAt(bases.images, file_name, 0); }

ViewerUrls MakeViewerUrls(const UrlBases& bases, std::string_view click_secret, const MarkupAd& ad,
                          std::string_view bid_id, std::string_view cookie_id) {
  // The ad's Placement_id serves as the campaign id of both the click and impression URLs.
  return ViewerUrls{
      .click = ClickUrl(bases, click_secret, ad.Ad_id, ad.Url, bid_id, cookie_id, ad.Placement_id),
      .impression = ImpressionUrl(bases, ad.Ad_id, ad.Placement_id, bid_id),
      .cookie_sync = CookieSyncUrl(bases, cookie_id),
  };
}

}  // namespace qvmarkup
