// The work that follows an answer: the response record is stored beside the request record, then the answer map
// is logged, in that order, so a logged answer always has its record. A pipeline never runs it: it leaves it in
// the AfterAnswer its caller gives, the endpoint hands it on with the answer, and the HTTP layer starts it once
// the answer has been written (server/http/http_types.h, HttpResponse::after_written), on the thread that wrote
// it. Starting it never blocks: the record joins the store's batch writer, which logs the map after the insert.
#pragma once

#include <cstdint>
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

  bool empty() const { return !set_; }

  // Starts the work without blocking and leaves this empty: queues the response record (the map is logged once
  // it is stored or has failed), or logs the map at once when nothing is recorded. When the store's queue is
  // full the work goes to `overflow`, where it waits for room: nothing is dropped.
  void Start(BackgroundExecutor& overflow);

  // Runs the work on the calling thread, waiting for room in the store's queue, and leaves this empty.
  void RunNow();

 private:
  std::shared_ptr<const RecordedRequest> recorded_;
  int64_t dsp_id_ = 0;
  int64_t ad_id_ = 0;
  std::string json_;
  bool set_ = false;
};

}  // namespace qvad
