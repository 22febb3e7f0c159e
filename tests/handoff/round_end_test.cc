#include "handoff/round_end.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using handoff::RoundEnd;

// Notes its name in `journal` when run, and "<name> dropped" when destroyed unrun.
class Noted final : public RoundEnd::Work {
 public:
  Noted(std::string name, std::vector<std::string>& journal) : name_(std::move(name)), journal_(journal) {}
  ~Noted() override {
    if (!ran_) journal_.push_back(name_ + " dropped");
  }
  void Run(std::unique_ptr<RoundEnd::Work>&) noexcept override {
    ran_ = true;
    journal_.push_back(name_);
  }

 private:
  std::string name_;
  std::vector<std::string>& journal_;
  bool ran_ = false;
};

// A loop of the test's own: what is posted waits in `posted` until the test runs it.
struct FakeLoop {
  std::vector<std::function<void()>> posted;

  FakeLoop() {
    RoundEnd::Install([this](std::function<void()> handler) { posted.push_back(std::move(handler)); });
  }
  ~FakeLoop() { RoundEnd::Install({}); }

  void RunPosted() {
    std::vector<std::function<void()>> now = std::move(posted);
    posted.clear();
    for (auto& handler : now) handler();
  }
};

bool Defer(std::string name, std::vector<std::string>& journal) {
  std::unique_ptr<RoundEnd::Work> work = std::make_unique<Noted>(std::move(name), journal);
  const bool deferred = RoundEnd::Defer(work);
  EXPECT_EQ(work == nullptr, deferred) << "taken exactly when put off";
  return deferred;
}

TEST(RoundEndTest, AThreadWithoutALoopKeepsItsWork) {
  std::vector<std::string> journal;
  EXPECT_FALSE(Defer("a", journal));
  EXPECT_EQ(journal, std::vector<std::string>{"a dropped"});
}

TEST(RoundEndTest, ARoundsWorkRunsTogetherInOrderAfterTheReadyHandlers) {
  std::vector<std::string> journal;
  FakeLoop loop;
  ASSERT_TRUE(Defer("a", journal));
  ASSERT_TRUE(Defer("b", journal));
  EXPECT_TRUE(journal.empty());
  EXPECT_EQ(loop.posted.size(), 1u) << "one handler for the whole round";
  std::thread([&] { EXPECT_FALSE(Defer("elsewhere", journal)); }).join();  // another thread has no loop
  journal.clear();

  loop.RunPosted();
  EXPECT_EQ(journal, (std::vector<std::string>{"a", "b"}));

  // Work put off once the round's handler has run belongs to the next round.
  ASSERT_TRUE(Defer("c", journal));
  EXPECT_EQ(loop.posted.size(), 1u);
  loop.RunPosted();
  EXPECT_EQ(journal, (std::vector<std::string>{"a", "b", "c"}));
}

TEST(RoundEndTest, WorkPutOffWhileARoundRunsWaitsForTheNextOne) {
  std::vector<std::string> journal;
  FakeLoop loop;

  class Chaining final : public RoundEnd::Work {
   public:
    explicit Chaining(std::vector<std::string>& journal) : journal_(journal) {}
    void Run(std::unique_ptr<RoundEnd::Work>&) noexcept override {
      journal_.push_back("first");
      EXPECT_TRUE(Defer("second", journal_));
    }

   private:
    std::vector<std::string>& journal_;
  };
  std::unique_ptr<RoundEnd::Work> chaining = std::make_unique<Chaining>(journal);
  ASSERT_TRUE(RoundEnd::Defer(chaining));
  loop.RunPosted();
  EXPECT_EQ(journal, std::vector<std::string>{"first"});
  loop.RunPosted();
  EXPECT_EQ(journal, (std::vector<std::string>{"first", "second"}));
}

// A loop that ends before its round's handler runs drops the work unrun, without leaking it.
TEST(RoundEndTest, WorkOfALoopThatEndsFirstIsDroppedUnrun) {
  std::vector<std::string> journal;
  {
    FakeLoop loop;
    ASSERT_TRUE(Defer("a", journal));
  }
  EXPECT_EQ(journal, std::vector<std::string>{"a dropped"});
  EXPECT_FALSE(Defer("b", journal)) << "no loop any more";
}

}  // namespace
