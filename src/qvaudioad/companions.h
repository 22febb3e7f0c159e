// The companion banners of an audio document: for each companion the request asks for, the first banner that
// the banner search finds (a non-private search: flag 0, no deals), written as a Companion element.
//
// OpenRTB 3.0: an absent or empty `comp` list gives no companions at all; otherwise every entry whose display
// placement has a `displayfmt` list (empty included) is searched, the others are passed over. OpenRTB 2.5: an
// absent `companionad` list gives none; a present one is searched banner by banner. A present list always
// gives the CompanionAds creative, empty when no search found a banner.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "openrtb/openrtb25/media.h"
#include "openrtb/openrtb3/placement.h"
#include "qvgetad/candidate_list.h"
#include "qvredis/redis_client.h"
#include "qvvideoad/vast_fragments.h"

namespace qvaudioad {

// The banner searches a companion is found by; the live ones are those of qvbannerad.
struct CompanionSearch {
  std::function<qvgetad::CandidateList(const openrtb3::Display& display, int64_t dsp_ids)> display;
  std::function<qvgetad::CandidateList(const openrtb25::Banner& banner, int64_t dsp_ids)> banner25;

  static CompanionSearch Live(const qvredis::RedisClient& redisClient);
};

// The companionads fragment. `audio` or `audio25`: the one of the caller's version, null for the other.
std::string CompanionAds(const qvvideoad::VastDraft& draft, const openrtb3::Audio* audio,
                         const openrtb25::Audio* audio25, const CompanionSearch& search);

}  // namespace qvaudioad
