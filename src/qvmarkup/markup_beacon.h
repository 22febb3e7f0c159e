// The hidden beacon block that banner markups end with: a zero-size, invisible div of 1x0 images whose loading
// tells the tracking endpoints (and the exchange's DMP pixel) that the ad was shown.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "qvmarkup/escape.h"

namespace qvmarkup {

// The fixed pieces of the block, for markups that write it in a form of their own.
inline constexpr std::string_view kBeaconOpen = "<div id='beacon_";  // then the beacon token
inline constexpr std::string_view kBeaconStyle =
    "' style='position: absolute; left: 0px; top: 0px; visibility: hidden;'>";
inline constexpr std::string_view kBeaconImageOpen = "<img src='";  // then the image URL
inline constexpr std::string_view kBeaconImageEnd = "' width='0' height='0' alt='' style='width: 0px; height: 0px;' />";
inline constexpr std::string_view kBeaconClose = "</div>";

// Appends the block with id "beacon_" + `token` holding one image per URL of `images`, in order. An empty URL
// gives an image with an empty source. The URLs are escaped for `landing`; the token is hexadecimal digits.
void AppendBeaconBlock(std::string& out, std::string_view token, std::initializer_list<std::string_view> images,
                       MarkupLanding landing);

// Room to reserve for a block of these images, before escaping.
size_t BeaconBlockSize(std::string_view token, std::initializer_list<std::string_view> images);

}  // namespace qvmarkup
