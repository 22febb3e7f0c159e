// A bid pipeline in two halves, for callers that must not wait for a store (the I/O threads): the first half
// runs as far as it can without a round trip and leaves the request record going; the second answers once the
// record is stored or has failed, where waiting is allowed (pipeline_body.h: BeginBidPipeline, AnswerRecorded).
#pragma once

#include <cstdint>
#include <memory>

#include "qvad/bid_store.h"

namespace qvad {

// How far the first half went.
enum class BidStart {
  kAnswered,   // the answer is made: nothing is recorded
  kRecording,  // the request record is going; the second half answers once it is done
  kMustWait,   // the caller's account needs a store round trip: run the whole pipeline where waiting is allowed
};

// What the second half needs: the caller's account id, the viewer's preference read under way (null when the
// request has no buyer id; begun as the request record goes out) and the recorded request (null when it could
// not be recorded).
struct RecordingBid {
  int64_t dsp_id = 0;
  std::unique_ptr<PendingSyncPreference> preference;
  std::unique_ptr<RecordedRequest> recorded;
};

}  // namespace qvad
