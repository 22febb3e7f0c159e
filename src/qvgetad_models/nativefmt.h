// The native request summary: what a bid pipeline reads from the native assets of one impression (OpenRTB 2.5)
// or display placement (3.0), and what the native search works from.
//
// Each member is absent until an asset writes it; a later asset overwrites what an earlier one wrote. The
// search reads the image size and MIME words (for the database), the title length and the data length; the
// other members only describe the request.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace qvgetad_models {

struct NativeFmt {
  std::optional<int64_t> titleLen;  // longest title allowed, in bytes
  std::optional<int64_t> imgType;   // image asset type (1 icon, 3 main)
  std::optional<int64_t> imgW;      // image width and height
  std::optional<int64_t> imgH;
  std::optional<int64_t> imgWmin;  // smallest image width and height
  std::optional<int64_t> imgHmin;
  std::optional<std::string> imgMime;  // image type words joined by ",": "jpg,png"
  std::optional<int64_t> dataType;     // OpenRTB 3.0 only: data asset type and longest data text
  std::optional<int64_t> dataLen;

  bool operator==(const NativeFmt&) const = default;
};

}  // namespace qvgetad_models
