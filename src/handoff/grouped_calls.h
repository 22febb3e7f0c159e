// Calls that many threads make at the same time, carried out in groups by one thread of their own (a group
// commit): the store round trips of the bid path, where one round trip can answer many callers.
//
//   struct Get { std::string_view key; Reply reply; };           // the caller's own: arguments and outcome
//   handoff::GroupedCalls<Get> gets("qv-redis-get", [](std::span<Get* const> group) { ...one round trip... });
//   Get get{key};
//   gets.Run(get);                                                // returns once get.reply is set
//
//   Get early{key};
//   handoff::PendingCall pending = gets.Start(early);           // goes out now; the caller carries on
//   ...other work, which may wait for something else...
//   pending.Wait();                                               // early.reply is set from here on
//
//   gets.Post(call);        // nobody waits: `run` itself hands each outcome on (the call must outlive that)
//
// A caller hands its call over and waits, at once (Run) or after work of its own (Start, then Wait on the
// ticket): a caller that has two things to wait for sleeps once, for the slower. The thread takes every call
// waiting the moment it is free and runs them as one group, then wakes the group's callers at once (one
// Completion shared by the group). Nothing waits for a timer: a lone call costs the hand-off and the wake-up,
// and under load calls pile up while a group is in flight, so groups grow with the load. Groups run one after
// the other, calls within a group in the order they came. After Stop (or when the thread could not take it) a
// call runs as a group of one on its caller's thread, so `run` must be safe to call from several threads at once.
//
// `run` fills in each call's outcome; a call it leaves alone keeps the outcome it was made with, so make that
// one a failure. What `run` throws goes to the owner's `on_failure` (the stores log it as a recovered failure)
// and the group's callers are woken all the same.
//
// A call type with a member `std::function<void()> then` may set it to learn when its outcome is in without
// waiting for it: it runs once, on the thread that ran the call, after the call's ticket reads Done. It is taken
// off the call before the callers are woken (a woken caller may let its call go at once) and must not block.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "handoff/batch_flusher.h"
#include "handoff/completion.h"

namespace handoff {

// What the owner of grouped calls does with a failure caught on their way (a runner or a `then` that threw).
// Called inside the catch block, where it may rethrow to look at the exception; it must not throw itself.
using OnFailure = void (*)();

// The ticket of a call handed over by GroupedCalls::Start. Its call must stay put until Wait has returned; a
// ticket dropped without Wait waits in its destructor, so a call is never left behind for the thread to write
// into freed memory. Waiting on a call that has already run costs no system call.
class PendingCall {
 public:
  PendingCall() = default;  // a call that has already run
  // A call that has run once `done` is set.
  explicit PendingCall(std::shared_ptr<Completion> done) : done_(std::move(done)) {}
  PendingCall(PendingCall&&) noexcept = default;
  PendingCall& operator=(PendingCall&& other) noexcept {
    Wait();
    done_ = std::move(other.done_);
    return *this;
  }
  ~PendingCall() { Wait(); }

  // Whether the call has run.
  bool Done() const { return !done_ || done_->IsSet(); }

  // Returns once the call has run. Any number of times.
  void Wait() {
    if (!done_) return;
    done_->Wait();
    done_.reset();
  }

 private:
  std::shared_ptr<Completion> done_;  // null once known to have run
};

// How the callers of a group whose calls have run learn so: each call's `then` (for a call type that has one) is
// taken off it, the group's `done` (when there is one) is set, waking the callers that wait, and then the `then`s
// run, what each throws handed to `on_failure`. `thens` is room the caller keeps from one group to the next.
template <typename Call>
void FinishGroup(std::span<Call* const> calls, Completion* done, std::vector<std::function<void()>>& thens,
                 OnFailure on_failure) {
  if constexpr (requires(Call & call) { call.then = std::function<void()>(); }) {
    for (Call* call : calls) {
      if (call->then) thens.push_back(std::exchange(call->then, nullptr));
    }
  }
  if (done) done->Set();
  for (auto& then : thens) {
    try {
      then();
    } catch (...) {
      on_failure();
    }
  }
  thens.clear();
}

template <typename Call>
class GroupedCalls {
 public:
  using Runner = std::function<void(std::span<Call* const> group)>;

  // `thread_name`: what ps and top show for the thread (at most 15 bytes).
  GroupedCalls(const char* thread_name, Runner run, OnFailure on_failure)
      : run_(std::move(run)),
        on_failure_(on_failure),
        flusher_({.flush_at = 1, .max_delay = {}, .thread_name = thread_name},
                 [this](Group& group) { RunGroup(group); }) {}
  GroupedCalls(const GroupedCalls&) = delete;
  GroupedCalls& operator=(const GroupedCalls&) = delete;

  // Runs `call` in the next group and returns once that group has run. `call` must stay put until then.
  void Run(Call& call) { Start(call).Wait(); }

  // Hands `call` to the next group without waiting for it; the ticket waits. `call` must stay put until the
  // ticket's Wait has returned (or the ticket is gone). When the thread no longer takes calls, `call` runs
  // here before Start returns.
  [[nodiscard]] PendingCall Start(Call& call) {
    std::shared_ptr<Completion> done;
    const bool queued = flusher_.Add([&](Group& group) {
      if (!group.done) group.done = std::make_shared<Completion>();
      group.calls.push_back(&call);
      done = group.done;
    });
    if (queued) return PendingCall(std::move(done));
    Call* alone[] = {&call};
    Guarded(alone);
    std::vector<std::function<void()>> thens;
    FinishGroup<Call>(alone, nullptr, thens, on_failure_);
    return PendingCall();
  }

  // Hands `call` to the next group and returns at once, for a call that learns its outcome from `run` itself
  // (one that goes on from there, on the thread, instead of a caller waiting for it). `call` must stay put until
  // `run` is done with it. When the thread no longer takes calls, `call` runs here before Post returns.
  void Post(Call& call) {
    if (flusher_.Add([&](Group& group) { group.calls.push_back(&call); })) return;
    Call* alone[] = {&call};
    Guarded(alone);
  }

  // Runs the calls still waiting, wakes their callers and ends the thread. Later calls run on their callers'
  // threads.
  void Stop() { flusher_.Stop(); }

 private:
  // The calls waiting for the thread, and the one completion their waiting callers share (none when every call
  // was posted).
  struct Group {
    std::vector<Call*> calls;
    std::shared_ptr<Completion> done;

    bool empty() const { return calls.empty(); }
    size_t size() const { return calls.size(); }
    void clear() {
      calls.clear();
      done.reset();
    }
    friend void swap(Group& a, Group& b) noexcept {
      a.calls.swap(b.calls);
      a.done.swap(b.done);
    }
  };

  void Guarded(std::span<Call* const> calls) const {
    try {
      run_(calls);
    } catch (...) {
      on_failure_();
    }
  }

  void RunGroup(Group& group) const {
    Guarded(group.calls);
    FinishGroup<Call>(group.calls, group.done.get(), thens_, on_failure_);
  }

  const Runner run_;
  const OnFailure on_failure_;
  mutable std::vector<std::function<void()>> thens_;  // the group thread's own
  BatchFlusher<Group> flusher_;                       // last: its thread uses run_
};

}  // namespace handoff
