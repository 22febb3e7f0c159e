// The HTML banner markups of OpenRTB 2.5, each followed by the beacon block of `beacons` (in the pipeline: the
// impression URL, the exchange's DMP pixel and the cookie-sync URL). URLs and texts of the ad are escaped as
// HTML; the ad's own HTML template is written as the advertiser made it.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace qvmarkup {

// A linked image: <a href=click><img src=image width height></a>, then the beacons.
std::string BannerHtml25(std::string_view click_url, std::string_view image_url, int64_t width, int64_t height,
                         std::string_view beacon_token, std::initializer_list<std::string_view> beacons);

// The ad's HTML, then the beacons.
std::string HtmlTemplateWithBeacons25(std::string_view htmltemplate, std::string_view beacon_token,
                                      std::initializer_list<std::string_view> beacons);

// A text link: <a href=click>text</a>, then the beacons.
std::string TextLink25(std::string_view click_url, std::string_view bannertext, std::string_view beacon_token,
                       std::initializer_list<std::string_view> beacons);

}  // namespace qvmarkup
