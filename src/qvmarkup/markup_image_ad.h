// The image-ad XML of a "web" banner: the click URL, the image, its size and the beacon URLs as an <ad>
// document. Every URL is XML text, escaped, without the characters XML does not allow (escape.h).
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace qvmarkup {

// One <beacon> element per URL of `beacons`, in order (an empty URL gives an empty element).
std::string ImageAdXml(std::string_view click_url, std::string_view image_url, int64_t width, int64_t height,
                       std::initializer_list<std::string_view> beacons);

}  // namespace qvmarkup
