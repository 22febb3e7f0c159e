/*
 * Tests RideAlong, a per-thread scope whose Current() returns the innermost live instance on this
 * thread until that instance's Send. Passengers board under an address key and are sent in
 * boarding order by the first Send, then collected in that order by the first Collect. A scope
 * closed without either still sends and collects them.
 */
#include "handoff/ride_along.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using handoff::RideAlong;

// Writes what it is asked to do, and whether it could still board then, into `journal`.
class Recorder final : public RideAlong::Passenger {
 public:
  Recorder(std::string name, std::vector<std::string>& journal) : name_(std::move(name)), journal_(journal) {}
  // Appends " boarding" when a RideAlong is still current at send time. The expected journals show
  // none is, because Send ends boarding before it sends.
  void Send() override { journal_.push_back(name_ + " send" + (RideAlong::Current() ? " boarding" : "")); }
  void Collect() override { journal_.push_back(name_ + " collect"); }

 private:
  std::string name_;
  std::vector<std::string>& journal_;
};

// Only the addresses serve as boarding keys, so two constants with the same value are still two
// keys.
const int kRedis = 0;
const int kOther = 0;

TEST(RideAlongTest, PassengersBoardUntilSendThenAreCollectedOnceInOrder) {
  std::vector<std::string> journal;
  EXPECT_EQ(RideAlong::Current(), nullptr);
  {
    RideAlong ride_along;
    ASSERT_EQ(RideAlong::Current(), &ride_along);
    // Nothing is boarded under a key until Board is called with it; after that, Boarded returns
    // that passenger.
    EXPECT_EQ(ride_along.Boarded(&kRedis), nullptr);
    RideAlong::Passenger& first = ride_along.Board(&kRedis, std::make_unique<Recorder>("a", journal));
    ride_along.Board(&kOther, std::make_unique<Recorder>("b", journal));
    EXPECT_EQ(ride_along.Boarded(&kRedis), &first);
    // Current is per thread: a new thread sees no RideAlong even while this one is open.
    std::thread([] { EXPECT_EQ(RideAlong::Current(), nullptr) << "another thread's"; }).join();
    ride_along.Send();
    EXPECT_EQ(RideAlong::Current(), nullptr);
    // A second Send, like the second Collect below, does nothing: the journal shows each passenger
    // once.
    ride_along.Send();
    EXPECT_EQ(journal, (std::vector<std::string>{"a send", "b send"}));
    ride_along.Collect();
    ride_along.Collect();
  }
  EXPECT_EQ(journal, (std::vector<std::string>{"a send", "b send", "a collect", "b collect"}));
}

// No passenger is left unanswered: a RideAlong closed early (an exception on its way) sends and collects.
TEST(RideAlongTest, ClosingSendsAndCollectsWhatIsStillOut) {
  std::vector<std::string> journal;
  {
    RideAlong ride_along;
    ride_along.Board(&kRedis, std::make_unique<Recorder>("a", journal));
  }
  EXPECT_EQ(journal, (std::vector<std::string>{"a send", "a collect"}));
  EXPECT_EQ(RideAlong::Current(), nullptr);
}

TEST(RideAlongTest, AnInnerOneBoardsUntilItsSendThenTheOuterOneAgain) {
  RideAlong outer;
  {
    RideAlong inner;
    EXPECT_EQ(RideAlong::Current(), &inner);
    // Send ends the inner one's boarding and makes the outer one current again, even before the
    // inner one is destroyed.
    inner.Send();
    EXPECT_EQ(RideAlong::Current(), &outer);
  }
  EXPECT_EQ(RideAlong::Current(), &outer);
}

}  // namespace
