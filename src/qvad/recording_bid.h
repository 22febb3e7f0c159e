// A bid pipeline in two halves, for callers that must not wait for a store (the I/O threads): the first half
// runs as far as it can without a round trip and leaves the request record going; the second answers once the
// record is stored or has failed, where waiting is allowed (pipeline_body.h: BeginBidPipeline, AnswerRecorded), or
// first where it is not, as long as nothing it needs is missing from the process (TryAnswerRecorded).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "qvad/bid_store.h"

namespace qvad {

// How far the first half went.
enum class BidStart {
  kAnswered,   // the answer is made: nothing is recorded
  kRecording,  // the request record is going; the second half answers once it is done
  kMustWait,   // the caller's account needs a store round trip: run the whole pipeline where waiting is allowed
};

// What the second half needs: the caller's account id, the viewer's preference read under way (null when the
// request has no buyer id; begun as the request record goes out) or already taken, and the recorded request
// (null when it could not be recorded).
struct RecordingBid {
  int64_t dsp_id = 0;
  std::unique_ptr<PendingSyncPreference> preference;
  std::shared_ptr<const RecordedRequest> recorded;
  // The preference, once taken by an answer that was tried where no store may be waited for and dropped.
  std::optional<SyncPreference> preference_taken;
};

}  // namespace qvad
