// The VAST document of the audio ad a bid pipeline chose for one impression (OpenRTB 2.5) or item (3.0).
//
// Only a linear ad (width and height -3) of VAST class 4 with the inline type 1 gets a document: the audio
// layout (audio_layout.h), with the companion banners the request asks for (companions.h). Everything else gives
// the empty text. The fragments are those of the video document in their audio form (qvvideoad/vast_fragments.h)
// with the event script's audio plug-in, no billing notice or DMP pixel impression, and media files 25 x 25.
// The skip offset of an OpenRTB 3.0 request is written to the log, not into the document.
//
// Runs in the caller's thread; blocks on Redis, MySQL and the companion searches. Never throws.
#pragma once

#include <optional>
#include <string_view>

#include "openrtb/openrtb25/media.h"
#include "openrtb/openrtb3/placement.h"
#include "qvaudioad/companions.h"
#include "qvgetad/getad.h"
#include "qvredis/redis_client.h"
#include "qvrequest/request_details.h"
#include "qvvideoad/vast_setup.h"
#include "qvvideoad/vastxml.h"

namespace qvaudioad {

// The caches of the audio documents ("qvaAdv", "qvaCat"), one for the process.
qvvideoad::VastLookups& AudioLookups();

// `audio` (OpenRTB 3.0) or `audio25` (2.5): the caller gives the one of its version and null for the other.
// `req_details` must hold "dsp_id" and "Host"; `impid` is the id of the impression or item the bid is for;
// `price` is what the bid offers (none leaves the Pricing element out). `setup.lookups` null: AudioLookups();
// `companions` null: the live banner searches.
qvvideoad::VastResult GetVastXML(const qvgetad::GetAd& audioad, const openrtb3::Audio* audio,
                                 const openrtb25::Audio* audio25, const qvrequest::RequestDetails& req_details,
                                 std::string_view resID, std::string_view impid, std::string_view cookieid,
                                 std::optional<double> price, const qvredis::RedisClient& redisClient,
                                 const qvvideoad::VastSetup& setup, const CompanionSearch* companions = nullptr);

}  // namespace qvaudioad
