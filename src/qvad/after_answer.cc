/*
 * Stores an answer's response record and logs its map. Set fills the work, and Start or RunNow
 * consumes it once by clearing set_, so a second call does nothing.
 */
#include "qvad/after_answer.h"

#include <utility>

#include "qvlogger/log.h"

namespace qvad {
namespace {

// What follows the response record: its failure line, then the map.
void LogAnswer(bool stored, const std::string& json) {
  if (!stored) QV_LOG("Response not inserted in Mongodb");
  QV_LOG(json);
}

}  // namespace

void AfterAnswer::Set(std::shared_ptr<const RecordedRequest> recorded, int64_t dsp_id, int64_t ad_id,
                      std::string json) {
  recorded_ = std::move(recorded);
  dsp_id_ = dsp_id;
  ad_id_ = ad_id;
  json_ = std::move(json);
  set_ = true;
}

void AfterAnswer::Start(BackgroundExecutor& overflow) {
  // std::exchange both tests and clears the flag, so a repeated Start finds no work.
  if (!std::exchange(set_, false)) return;
  if (!recorded_) {
    LogAnswer(true, json_);
    json_.clear();
    return;
  }
  RecordedRequest::AfterRecord then = LogAnswer;
  // The last argument false asks the store not to wait. On false the queue had no room, so the
  // work moves into a fresh AfterAnswer, which is posted to overflow to run RunNow, and this one
  // is left empty.
  if (recorded_->RecordResponse(dsp_id_, ad_id_, json_, then, false)) {
    recorded_.reset();
    return;
  }
  AfterAnswer rest;
  rest.Set(std::move(recorded_), dsp_id_, ad_id_, std::move(json_));
  overflow.Post([rest = std::move(rest)]() mutable { rest.RunNow(); });
}

void AfterAnswer::RunNow() {
  if (!std::exchange(set_, false)) return;
  if (!recorded_) {
    LogAnswer(true, json_);
  } else {
    RecordedRequest::AfterRecord then = LogAnswer;
    recorded_->RecordResponse(dsp_id_, ad_id_, json_, then, true);
  }
  recorded_.reset();
  json_.clear();
}

}  // namespace qvad
