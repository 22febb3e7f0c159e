#include "handoff/round_end.h"

#include <utility>
#include <vector>

namespace handoff {
namespace {

// The work put off in one round; the handler posted for it holds it, so the work runs even when the loop has moved
// to another thread by then.
struct RoundWork {
  std::vector<std::unique_ptr<RoundEnd::Work>> work;
};

struct ThisThread {
  RoundEnd::Post post;
  std::shared_ptr<RoundWork> open;  // posted already, still taking work
};

thread_local ThisThread t_thread;

void RunRound(const std::shared_ptr<RoundWork>& round) {
  if (t_thread.open == round) t_thread.open.reset();  // what comes from here on waits for the next round
  std::vector<std::unique_ptr<RoundEnd::Work>> work = std::move(round->work);
  for (auto& one : work) one->Run(one);
}

}  // namespace

void RoundEnd::Install(Post post) {
  t_thread.post = std::move(post);
  t_thread.open.reset();
}

bool RoundEnd::Defer(std::unique_ptr<Work>& work) {
  if (!t_thread.post) return false;
  try {
    if (!t_thread.open) {
      auto round = std::make_shared<RoundWork>();
      round->work.reserve(16);
      t_thread.post([round] { RunRound(round); });
      t_thread.open = std::move(round);
    }
    t_thread.open->work.push_back(std::move(work));
  } catch (...) {
    return false;  // no room: the caller does it now (a push_back that throws leaves `work` as it was)
  }
  return true;
}

}  // namespace handoff
