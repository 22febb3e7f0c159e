// Work put off to the end of an event loop's round: it runs once the handlers ready in the loop now have run.
//
// A bid request hands its record to the request writer (grouped_calls.h), which takes whatever waits the moment it
// is free. Handed over one by one from inside a round, the first record wakes the writer and leaves alone, and the
// rest of the round's records wait for the next group. Put off to the round's end, the round's records reach the
// writer together and leave in one group: one round trip for the round instead of two or three.
//
//   handoff::RoundEnd::Install(post);    // on the loop's thread: how to run something after the ready handlers
//   ...
//   if (!handoff::RoundEnd::Defer(work)) work->Run(work);  // not a loop's thread: at once
//
// The loop runs what was put off in the order it came, on whichever thread runs the loop then. Work that never
// runs (its loop ended first) is destroyed unrun.
#pragma once

#include <functional>
#include <memory>

namespace handoff {

class RoundEnd {
 public:
  // What is put off. Run is called at most once, with `self` owning this work, and must not throw; work that
  // lives on past its run (a record handed on to a writer) takes `self` over.
  class Work {
   public:
    virtual ~Work() = default;
    virtual void Run(std::unique_ptr<Work>& self) noexcept = 0;
  };
  // Runs the function it is given after the handlers ready now in this thread's loop (one round of the loop).
  using Post = std::function<void(std::function<void()>)>;

  // Makes this thread a loop's thread, or (with an empty `post`) no longer one.
  static void Install(Post post);

  // Puts `work` off to the end of this thread's round and returns true, or returns false, leaving `work` alone,
  // when this thread runs no loop (or the loop cannot take it).
  static bool Defer(std::unique_ptr<Work>& work);
};

}  // namespace handoff
