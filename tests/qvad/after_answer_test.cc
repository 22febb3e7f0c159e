// The work after an answer: the record is queued without blocking, the map is logged only after its record's
// outcome (with the failure line first), and a full store queue passes the work to the overflow executor, where
// it waits for room instead of being dropped.
#include "qvad/after_answer.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "support/store_testing.h"

namespace {

class FakeRecorded final : public qvad::RecordedRequest {
 public:
  FakeRecorded(bool queue_full, bool stored) : queue_full_(queue_full), stored_(stored) {}
  const std::string& BidId() const override { return bid_id_; }
  bool RecordResponse(int64_t, int64_t, std::string& json, AfterRecord& then, bool wait) const override {
    if (queue_full_ && !wait) {
      calls.push_back("refused");
      return false;
    }
    calls.push_back(wait ? "waited" : "queued");
    std::exchange(then, nullptr)(stored_, std::exchange(json, {}));
    return true;
  }
  mutable std::vector<std::string> calls;

 private:
  bool queue_full_, stored_;
  std::string bid_id_ = "25x_1";
};

TEST(AfterAnswer, RecordThenMapLineAndFullQueuesOverflow) {
  struct Case {
    const char* what;
    bool recorded, queue_full, stored;
    std::vector<std::string> calls, lines;
  } cases[] = {
      {"queued and stored", true, false, true, {"queued"}, {"{\"id\":1}"}},
      {"queued, insert failed", true, false, false, {"queued"}, {"Response not inserted in Mongodb", "{\"id\":1}"}},
      {"queue full: waits on the overflow executor", true, true, true, {"refused", "waited"}, {"{\"id\":1}"}},
      {"nothing recorded: the map alone", false, false, true, {}, {"{\"id\":1}"}},
  };
  for (const Case& c : cases) {
    store_testing::LogCapture log;
    auto recorded = std::make_shared<FakeRecorded>(c.queue_full, c.stored);
    {
      qvad::BackgroundExecutor overflow(1, 10);
      qvad::AfterAnswer after;
      after.Set(c.recorded ? recorded : nullptr, 7, 42, "{\"id\":1}");
      EXPECT_FALSE(after.empty());
      after.Start(overflow);
      EXPECT_TRUE(after.empty()) << c.what;
    }  // the executor runs what it holds before it goes
    EXPECT_EQ(recorded->calls, c.calls) << c.what;
    EXPECT_EQ(log.Messages(), c.lines) << c.what;
  }
}

}  // namespace
