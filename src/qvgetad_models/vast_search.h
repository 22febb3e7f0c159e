// The video and audio searches: the candidate ads of one video or audio impression (OpenRTB 2.5) or placement
// (3.0), from the ad server's procedures `getVideoAd` and `getAudioAd`. Not cached.
//
// The request's MIME types and protocols become the procedures' arguments (VastSearchCall); the procedures pick
// the ads, and their 111-column rows are read by position. Each ad then passes the duration and bit-rate
// filters (VastFilters; the video search only for a linear or unspecified linearity request) and the private-
// deal filter. A failed call or row read returns the error and no list.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "qvgetad/getad.h"
#include "qvgetad_models/private_deals.h"
#include "qvgetad_models/search_result.h"

namespace qvgetad_models {

// The request's bounds on an ad's duration and bit rate (0: not given; `maxExtended` -1: no upper duration
// bound at all, above 0: seconds allowed beyond `maxDuration`).
struct VastBounds {
  int64_t minDuration = 0;
  int64_t maxDuration = 0;
  int64_t minBitRate = 0;
  int64_t maxBitRate = 0;
  int64_t maxExtended = 0;
};

// Whether the ad's duration (`Vast_video_duration`, NULL as 0) is within the bounds; a duration of 0 always is.
bool DurationFits(const qvgetad::GetAd& ad, const VastBounds& bounds);

// The bit rate of an ad: `Vast_video_bitrate` read as a whole decimal number; 0 when it is NULL or not one
// ("1500kbps").
int64_t BitRateOf(const qvgetad::GetAd& ad);

// Whether `bit_rate` is within the bounds.
bool BitRateFits(int64_t bit_rate, const VastBounds& bounds);

// The arguments of one procedure call, as they are bound.
struct VastSearchCall {
  std::string mime1;                 // the MIME types joined by ","
  std::string ctype2;                // the VAST version classes the protocols allow, joined by ","
  std::optional<int64_t> linearity;  // video only: NULL when the request gives none (0)
  std::string inWrap;                // inline (1) or wrapper (2) classes; video "0" for a non-linear request
  std::string overlay;               // video only: overlay formats; empty for a linear request
};

VastSearchCall VideoSearchCall(const std::vector<std::string>& mime, const std::vector<int64_t>& ctype,
                               int64_t lineartype);
VastSearchCall AudioSearchCall(const std::vector<std::string>& mime, const std::vector<int64_t>& ctype);

// "CALL getVideoAd(mime1, ctype2, linearity, inWrap, overlay, dsp_ids, is_pmp)".
AdSearchResult VideoSearch(const std::vector<std::string>& mime, const std::vector<int64_t>& ctype, int64_t lineartype,
                           const VastBounds& bounds, int64_t dsp_ids, int8_t is_pmp, const RequestDeals& deals);

// "CALL getAudioAd(mime1, ctype2, inWrap, dsp_ids, is_pmp)".
AdSearchResult AudioSearch(const std::vector<std::string>& mime, const std::vector<int64_t>& ctype,
                           const VastBounds& bounds, int64_t dsp_ids, int8_t is_pmp, const RequestDeals& deals);

}  // namespace qvgetad_models
