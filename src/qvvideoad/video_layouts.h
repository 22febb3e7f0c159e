// The sixteen video layouts: VAST 2.0, 3.0, 4.0 and 4.1, inline and wrapper, for a linear creative and for a
// non-linear overlay. Each is made once, on first use, and never changes.
#pragma once

#include <cstdint>

#include "qvvideoad/vast_layout.h"

namespace qvvideoad {

enum class VastVersion { k20, k30, k40, k41 };
enum class VastCreative { kLinear, kOverlay };
enum class VastDelivery { kInline, kWrapper };

// The version of the ad's VAST class: 1 VAST 2.0, 2 VAST 3.0, 3 VAST 4.0, any other value VAST 4.1.
VastVersion VersionOfClass(int64_t vast_type);

const VastLayout& VideoLayout(VastVersion version, VastCreative creative, VastDelivery delivery);

}  // namespace qvvideoad
