// The media kinds a bid can be made of. An impression (OpenRTB 2.5) or item (3.0) asks for one or more; each
// kind it asks for runs its own stage chain and makes at most one bid.
#pragma once

namespace qvgetad {

enum class MediaKind { kBanner, kVideo, kAudio, kNative };

}  // namespace qvgetad
