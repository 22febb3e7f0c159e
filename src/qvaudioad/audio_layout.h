// The audio layout: the one VAST 4.1 inline document of an audio ad, with the companion banners in the slot
// after its Creative. Made once, on first use.
#pragma once

#include "qvvideoad/vast_layout.h"

namespace qvaudioad {

const qvvideoad::VastLayout& AudioLayout();

}  // namespace qvaudioad
