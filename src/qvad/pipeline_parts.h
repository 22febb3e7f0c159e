// What a bid pipeline calls beyond itself: the stores (bid_store.h), the stages (qvgetad/stage.h), the VAST
// builder of video and audio bids, and the values its URLs are made of. Both pipelines take the same parts; the
// live set is bound at the composition root (server/wiring.h), tests give fakes.
#pragma once

#include <cstdint>
#include <string>

#include "qvad/bid_store.h"
#include "qvgetad/getad.h"
#include "qvgetad/stage.h"
#include "qvgetad/stage_input.h"
#include "qvmarkup/own_urls.h"

namespace qvad {

// What the VAST builder gives a video or audio bid.
struct VastDocument {
  std::string xml;        // empty: the kind makes no bid
  int64_t skippable = 0;  // 1 when the ad can be skipped
};

class VastBuilder {
 public:
  virtual ~VastBuilder() = default;
  // The VAST document of a bid for `ad` on `in` (a video or audio kind), under bid id `resID`, for the viewer
  // `cookieid`, offering `price` (the bid's price, which the document's Pricing states).
  virtual VastDocument Build(const qvgetad::GetAd& ad, const qvgetad::StageInput& in, const std::string& resID,
                             const std::string& cookieid, double price) const = 0;
};

// The parts must outlive every pipeline call that uses them.
struct PipelineParts {
  qvmarkup::UrlBases bases;   // from the public host name
  std::string notice_secret;  // signs the billing and loss notice URLs and the click URLs
  const BidStore* store = nullptr;
  const qvgetad::Stages* stages = nullptr;
  const VastBuilder* vast = nullptr;
};

}  // namespace qvad
