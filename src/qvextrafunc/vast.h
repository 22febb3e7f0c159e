// Mapping of OpenRTB video protocols to the VAST documents the VAST builders write.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace qvextrafunc {

// The VAST version classes (1 to 4: VAST 2.0, 3.0, 4.0, 4.1), inline (1) or wrapper (2) kinds and overlay format
// names that a list of protocols allows, each without repeats, in the order first met.
struct VastTypes {
  std::vector<int64_t> ctype1;
  std::vector<int64_t> inWrap;
  std::vector<std::string> ovWrap;
};

// Protocols 2, 3, 5, 6, 7, 8, 11 and 12 map to a VAST document; every other number contributes nothing. Takes a
// std::vector or a qvjson::List alike.
VastTypes Vasttype(std::span<const int64_t> ctype);

}  // namespace qvextrafunc
