// The values a VAST builder takes from the request's video or audio object, whichever version it came in.
#pragma once

#include <cstdint>
#include <vector>

#include "openrtb/openrtb25/media.h"
#include "openrtb/openrtb3/placement.h"

namespace qvvideoad {

struct Player {
  bool given = false;  // false: the caller gave neither object, and every value is 0 or empty
  int64_t w = 0;
  int64_t h = 0;
  int64_t skip = 0;
  int64_t skipmin = 0;
  int64_t skipafter = 0;
  std::vector<int64_t> api;
};

// From the OpenRTB 3.0 video placement when given, else from the 2.5 video object when given.
Player PlayerOf(const openrtb3::Video* video, const openrtb25::Video* video25);

// The audio forms: the 3.0 placement gives the skip values and the API list, the 2.5 object only its API list.
// No player size either way.
Player PlayerOf(const openrtb3::Audio* audio, const openrtb25::Audio* audio25);

}  // namespace qvvideoad
