/*
 * Tests qvlogger::Alongside, a per-thread scope that passengers board under a key until its Send.
 * Current() returns the innermost Alongside on this thread that has not yet sent. Send calls each
 * passenger's Send in boarding order, and Collect then calls each passenger's Collect, each
 * happening once. Destroying an Alongside sends and collects whatever is still outstanding, and
 * after an inner one sends, the outer one becomes current again.
 */
#include "qvlogger/alongside.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using qvlogger::Alongside;

// Writes what it is asked to do, and whether it could still board then, into `journal`.
class Recorder final : public Alongside::Passenger {
 public:
  Recorder(std::string name, std::vector<std::string>& journal) : name_(std::move(name)), journal_(journal) {}
  // " boarding" would show that an Alongside is still current while passengers send; the journal
  // shows none is.
  void Send() override { journal_.push_back(name_ + " send" + (Alongside::Current() ? " boarding" : "")); }
  void Collect() override { journal_.push_back(name_ + " collect"); }

 private:
  std::string name_;
  std::vector<std::string>& journal_;
};

// Only the addresses serve as keys, so two distinct objects holding 0 give two keys.
const int kRedis = 0;
const int kOther = 0;

TEST(AlongsideTest, PassengersBoardUntilSendThenAreCollectedOnceInOrder) {
  std::vector<std::string> journal;
  EXPECT_EQ(Alongside::Current(), nullptr);
  {
    Alongside alongside;
    ASSERT_EQ(Alongside::Current(), &alongside);
    EXPECT_EQ(alongside.Boarded(&kRedis), nullptr);
    Alongside::Passenger& first = alongside.Board(&kRedis, std::make_unique<Recorder>("a", journal));
    alongside.Board(&kOther, std::make_unique<Recorder>("b", journal));
    EXPECT_EQ(alongside.Boarded(&kRedis), &first);
    // Another thread sees no current Alongside.
    std::thread([] { EXPECT_EQ(Alongside::Current(), nullptr) << "another thread's"; }).join();
    alongside.Send();
    EXPECT_EQ(Alongside::Current(), nullptr);
    // A repeated Send or Collect adds nothing to the journal.
    alongside.Send();
    EXPECT_EQ(journal, (std::vector<std::string>{"a send", "b send"}));
    alongside.Collect();
    alongside.Collect();
  }
  EXPECT_EQ(journal, (std::vector<std::string>{"a send", "b send", "a collect", "b collect"}));
}

// No passenger is left unanswered: an Alongside closed early (an exception on its way) sends and collects.
TEST(AlongsideTest, ClosingSendsAndCollectsWhatIsStillOut) {
  std::vector<std::string> journal;
  {
    Alongside alongside;
    alongside.Board(&kRedis, std::make_unique<Recorder>("a", journal));
  }
  EXPECT_EQ(journal, (std::vector<std::string>{"a send", "a collect"}));
  EXPECT_EQ(Alongside::Current(), nullptr);
}

TEST(AlongsideTest, AnInnerOneBoardsUntilItsSendThenTheOuterOneAgain) {
  Alongside outer;
  {
    Alongside inner;
    EXPECT_EQ(Alongside::Current(), &inner);
    inner.Send();
    // The outer Alongside is current again even though the inner one still exists.
    EXPECT_EQ(Alongside::Current(), &outer);
  }
  EXPECT_EQ(Alongside::Current(), &outer);
}

}  // namespace
