#include "handoff/freed_at_home.h"

#include <gtest/gtest.h>

#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

namespace {

using handoff::FreedAtHome;

// Notes the thread each object was freed on.
struct FreedOn {
  std::mutex mutex;
  std::map<int, std::thread::id> threads;

  bool Freed(int id) {
    std::lock_guard lock(mutex);
    return threads.contains(id);
  }
  std::thread::id Thread(int id) {
    std::lock_guard lock(mutex);
    return threads.at(id);
  }
};

class Noted final : public FreedAtHome {
 public:
  Noted(FreedOn& freed, int id) : freed_(freed), id_(id) {}
  ~Noted() override {
    std::lock_guard lock(freed_.mutex);
    freed_.threads.emplace(id_, std::this_thread::get_id());
  }

 private:
  FreedOn& freed_;
  const int id_;
};

std::unique_ptr<FreedAtHome> Make(FreedOn& freed, int id) { return std::make_unique<Noted>(freed, id); }

// Frees `object` on a thread of its own, which then ends.
void FreeElsewhere(std::unique_ptr<FreedAtHome> object) {
  std::thread([&] { FreedAtHome::Free(std::move(object)); }).join();
}

TEST(FreedAtHomeTest, LetGoElsewhereItIsFreedOnItsOwnThreadWhenThatMakesTheNext) {
  FreedOn freed;
  const std::thread::id home = std::this_thread::get_id();
  std::unique_ptr<FreedAtHome> first = Make(freed, 1);
  std::unique_ptr<FreedAtHome> second = Make(freed, 2);
  FreeElsewhere(std::move(first));
  FreeElsewhere(std::move(second));
  EXPECT_FALSE(freed.Freed(1));
  EXPECT_FALSE(freed.Freed(2));

  std::unique_ptr<FreedAtHome> next = Make(freed, 3);
  ASSERT_TRUE(freed.Freed(1));
  ASSERT_TRUE(freed.Freed(2));
  EXPECT_EQ(freed.Thread(1), home);
  EXPECT_EQ(freed.Thread(2), home);

  FreedAtHome::Free(std::move(next));  // on its own thread: at once
  ASSERT_TRUE(freed.Freed(3));
  EXPECT_EQ(freed.Thread(3), home);
  FreedAtHome::Free(nullptr);
}

TEST(FreedAtHomeTest, OnceItsThreadHasEndedNothingWaits) {
  FreedOn freed;
  std::promise<std::unique_ptr<FreedAtHome>> made;
  std::future<std::unique_ptr<FreedAtHome>> object = made.get_future();
  std::promise<void> given_back;
  std::future<void> end = given_back.get_future();
  std::thread::id home;
  std::thread maker([&] {
    home = std::this_thread::get_id();
    made.set_value(Make(freed, 1));
    end.wait();
  });
  // Let go of while its thread runs: freed there as the thread ends.
  FreedAtHome::Free(object.get());
  EXPECT_FALSE(freed.Freed(1));
  given_back.set_value();
  maker.join();
  ASSERT_TRUE(freed.Freed(1));
  EXPECT_EQ(freed.Thread(1), home);

  // Let go of after its thread ended: freed at once, where it is let go of.
  std::unique_ptr<FreedAtHome> orphan;
  std::thread([&] { orphan = Make(freed, 2); }).join();
  FreedAtHome::Free(std::move(orphan));
  ASSERT_TRUE(freed.Freed(2));
  EXPECT_EQ(freed.Thread(2), std::this_thread::get_id());
}

}  // namespace
