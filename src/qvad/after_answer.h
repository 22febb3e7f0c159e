// The work that follows an answer: the response record is stored beside the request record, then the answer map
// is logged, in that order, so a logged answer always has its record. A pipeline never runs it: it leaves it in
// the AfterAnswer its caller gives, the endpoint hands it on with the answer, and the HTTP layer starts it only
// once the answer has been written (server/http/http_types.h, HttpResponse::after_written), on the background
// executor (background.h).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "qvad/background.h"
#include "qvad/bid_store.h"

namespace qvad {

class AfterAnswer {
 public:
  // The work for the answer map `json`: when `recorded` is set, store its response record (made by exchange
  // `dsp_id`, naming `ad_id`), then log the map. Replaces work set before.
  void Set(std::shared_ptr<const RecordedRequest> recorded, int64_t dsp_id, int64_t ad_id, std::string json);

  bool empty() const { return !work_; }

  // Hands the work to `executor` (queued, or run at once when its queue is full) and leaves this empty.
  void PostTo(BackgroundExecutor& executor);

  // Runs the work on the calling thread and leaves this empty.
  void RunNow();

 private:
  std::function<void()> work_;
};

}  // namespace qvad
