/*
 * Writes the beacon block from its fixed pieces, escaping only the image URLs, and estimates its
 * size before escaping so that callers can reserve room.
 */
#include "qvmarkup/markup_beacon.h"

namespace qvmarkup {

void AppendBeaconBlock(std::string& out, std::string_view token, std::initializer_list<std::string_view> images,
                       MarkupLanding landing) {
  // The token is appended unescaped; it must be hex digits.
  out.append(kBeaconOpen).append(token).append(kBeaconStyle);
  for (std::string_view image : images) {
    out.append(kBeaconImageOpen);
    AppendMarkupValue(out, image, landing);
    out.append(kBeaconImageEnd);
  }
  out.append(kBeaconClose);
}

size_t BeaconBlockSize(std::string_view token, std::initializer_list<std::string_view> images) {
  size_t size = kBeaconOpen.size() + token.size() + kBeaconStyle.size() + kBeaconClose.size();
  // Unescaped lengths: escaping can make the block longer than this.
  for (std::string_view image : images) size += kBeaconImageOpen.size() + image.size() + kBeaconImageEnd.size();
  return size;
}

}  // namespace qvmarkup
