// The VAST document of the video ad a bid pipeline chose for one impression (OpenRTB 2.5) or item (3.0).
//
// The document is one of the sixteen video layouts (video_layouts.h): the version follows the ad's VAST class,
// a linear ad (width and height -3) is inline when its third-party type is 1 and a wrapper otherwise, an overlay
// (both -2) is inline for the format "image_overlay" and a wrapper otherwise. Any other size gives no document.
// Its tracking URLs point at the bidder's own endpoints and at the ad server's event script; the advertiser and
// category names come through vast_lookups.h. A wrapper's tag URL is written as stored, inside CDATA.
//
// Runs in the caller's thread; blocks on Redis and, on a miss, MySQL. Never throws for any ad or request.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "openrtb/openrtb25/media.h"
#include "openrtb/openrtb3/placement.h"
#include "qvgetad/getad.h"
#include "qvredis/redis_client.h"
#include "qvrequest/request_details.h"
#include "qvvideoad/vast_setup.h"

namespace qvvideoad {

struct VastResult {
  std::string vastxml;    // empty: the ad has no document (the caller makes no bid on it)
  int64_t skippable = 0;  // 1: the ad skips by its own offset (creative attribute 16)
};

// The caches of the video documents ("qvvAdv", "qvvCat"), one for the process.
VastLookups& VideoLookups();

// `video` (OpenRTB 3.0) or `video25` (2.5): the caller gives the one of its version and null for the other.
// `req_details` must hold "dsp_id", "Host" and "dmp_pixel"; `resID` is the bid id, `impid` the id of the
// impression or item the bid is for, `cookieid` the viewer's, `price` what the bid offers (the Pricing element;
// none leaves it out). `setup.lookups` null: VideoLookups().
VastResult GetVastXML(const qvgetad::GetAd& videoad, const openrtb3::Video* video, const openrtb25::Video* video25,
                      const qvrequest::RequestDetails& req_details, std::string_view resID, std::string_view impid,
                      std::string_view cookieid, std::optional<double> price, const qvredis::RedisClient& redisClient,
                      const VastSetup& setup);

}  // namespace qvvideoad
