/*
 * Joins the three OpenRTB 2.5 HTML banners into a single reserved string, escaping the click URL,
 * image URL and banner text as HTML. Each ends with a beacon block written as plain markup. Only
 * the advertiser's template goes in unescaped.
 */
#include "qvmarkup/markup_html.h"

#include "qvmarkup/escape.h"
#include "qvmarkup/markup_beacon.h"

namespace qvmarkup {
namespace {

// Reserves an extra eighth for growth from escaping: 800 bytes of content reserves 900.
std::string Reserved(size_t size) {
  std::string html;
  html.reserve(size + size / 8);
  return html;
}

}  // namespace

std::string BannerHtml25(std::string_view click_url, std::string_view image_url, int64_t width, int64_t height,
                         std::string_view beacon_token, std::initializer_list<std::string_view> beacons) {
  // 120 is a rough allowance for the fixed tags and the two numbers; the string still grows if it
  // is short.
  std::string html = Reserved(120 + click_url.size() + image_url.size() + BeaconBlockSize(beacon_token, beacons));
  html.append("<a href='");
  AppendMarkupText(html, click_url);
  html.append("' target='_blank'><img src='");
  AppendMarkupText(html, image_url);
  html.append("' width='");
  AppendDecimal(html, width);
  html.append("' height='");
  AppendDecimal(html, height);
  html.append("' alt='' title='' border='0'></a>");
  AppendBeaconBlock(html, beacon_token, beacons, MarkupLanding::kMarkup);
  return html;
}

std::string HtmlTemplateWithBeacons25(std::string_view htmltemplate, std::string_view beacon_token,
                                      std::initializer_list<std::string_view> beacons) {
  std::string html = Reserved(htmltemplate.size() + BeaconBlockSize(beacon_token, beacons));
  // Written unescaped, so the template's own markup stays intact.
  html.append(htmltemplate);
  AppendBeaconBlock(html, beacon_token, beacons, MarkupLanding::kMarkup);
  return html;
}

std::string TextLink25(std::string_view click_url, std::string_view bannertext, std::string_view beacon_token,
                       std::initializer_list<std::string_view> beacons) {
  // 40 covers the 31 bytes of fixed tags around the link.
  std::string html = Reserved(40 + click_url.size() + bannertext.size() + BeaconBlockSize(beacon_token, beacons));
  html.append("<a href='");
  AppendMarkupText(html, click_url);
  html.append("' target='_blank'>");
  // Escaped, so a banner text holding "<b>" shows those characters rather than making bold text.
  AppendMarkupText(html, bannertext);
  html.append("</a>");
  AppendBeaconBlock(html, beacon_token, beacons, MarkupLanding::kMarkup);
  return html;
}

}  // namespace qvmarkup
