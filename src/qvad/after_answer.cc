#include "qvad/after_answer.h"

#include <utility>

#include "qvlogger/log.h"

namespace qvad {

void AfterAnswer::Set(std::shared_ptr<const RecordedRequest> recorded, int64_t dsp_id, int64_t ad_id,
                      std::string json) {
  work_ = [recorded = std::move(recorded), dsp_id, ad_id, json = std::move(json)] {
    if (recorded && !recorded->RecordResponse(dsp_id, ad_id, json)) QV_LOG("Response not inserted in Mongodb");
    QV_LOG(json);
  };
}

void AfterAnswer::PostTo(BackgroundExecutor& executor) {
  if (work_) executor.Post(std::exchange(work_, nullptr));
}

void AfterAnswer::RunNow() {
  if (auto work = std::exchange(work_, nullptr)) work();
}

}  // namespace qvad
