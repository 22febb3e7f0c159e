#include <utility>  // before Asio's coroutine headers on g++ 12

#include "server/http/serving.h"

#include <atomic>
#include <boost/asio/async_result.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <chrono>
#include <exception>
#include <limits>
#include <memory>

#include "qvlogger/log.h"
#include "server/http/queue_deadlines.h"

namespace server {
namespace asio = boost::asio;

namespace {

using Clock = std::chrono::steady_clock;

// Store work handed to the worker pool, waiting for a worker. Exactly one of two claims it: the worker that takes
// the job off the queue (it runs the work, or sheds it when it waited past its limit), or the loop's deadline
// for work that can be shed (it sheds the work on the I/O thread, at once, however long the workers stay busy).
// The winner completes the request; the other does nothing. A job shed by its deadline stays on the pool's
// queue, counted as waiting, until a worker takes it off and drops it: the bound on waiting requests bounds the
// pool's queue too.
// Work that begins on the I/O thread (StoreWork::begin) is claimed the same way once its rest reaches a worker,
// or by the I/O thread when it completes the answer there. Its wait for a worker starts when its rest is queued:
// until then its deadline only looks again one limit later (what the rest waits for, a store, has limits of its
// own), and a worker that takes it sheds it when the rest waited past the limit.
template <typename Handler>
class Handoff final : public WaitingRequest,
                      public StoreWorkRest,
                      public std::enable_shared_from_this<Handoff<Handler>> {
 public:
  Handoff(Handler handler, StoreWork work, HttpResponse response, ServingCounters& counters,
          const std::atomic<bool>& abandoned, Clock::duration wait, size_t most_tries_waiting)
      : handler_(std::move(handler)),
        resume_on_(asio::get_associated_executor(handler_)),
        work_(std::move(work)),
        response_(std::move(response)),
        counters_(counters),
        abandoned_(abandoned),
        wait_(wait),
        most_tries_waiting_(most_tries_waiting) {
    deadline = Clock::now() + wait;
  }

  // On the I/O thread that awaits the answer: watches the deadline of work that can be shed, and queues the job.
  void Start(asio::thread_pool& pool) {
    if (work_.shed) QueueDeadlines::Of(resume_on_).Add(*this, resume_on_);
    asio::post(pool, [self = this->shared_from_this()] { self->OnWorker(); });
  }

  // The same for work that begins here: `begin` runs at once, and its rest (if any) is queued when it comes.
  void Begin(BunchedPosts& rests) {
    rests_ = &rests;
    if (work_.shed) QueueDeadlines::Of(resume_on_).Add(*this, resume_on_);
    counters_.rest_to_come.fetch_add(1, std::memory_order_relaxed);
    bool answered = false;
    std::exception_ptr failure;
    try {
      // Called from a copy: once the rest is handed on, a worker may claim the job and clear work_ meanwhile.
      auto begin = work_.begin;
      answered = begin(response_, this->shared_from_this());
    } catch (...) {
      failure = std::current_exception();
    }
    if (!answered && !failure) return;  // the rest is on its way
    counters_.rest_to_come.fetch_sub(1, std::memory_order_relaxed);
    counters_.waiting_for_worker.fetch_sub(1, std::memory_order_relaxed);
    if (Claim()) Answer(failure ? Step::kFailed : Step::kNone, failure);
  }

  // From whichever thread the begun work goes on: queues its rest.
  void OnWorker(std::function<void(HttpResponse&)> rest) override {
    rest_ = std::move(rest);
    QueueRest();
    counters_.rest_to_come.fetch_sub(1, std::memory_order_relaxed);  // last: the pool may go once it is zero
  }

  // The same, with an attempt on the awaiting I/O thread first, unless too many attempts wait there already. An
  // attempt's rest reaches the pool, if at all, from its I/O thread, whose loop ends before the pool does; an
  // attempt whose loop has stopped never runs, and its request is gone with the loop.
  void TryOnLoop(std::function<bool(HttpResponse&)> attempt, std::function<void(HttpResponse&)> rest) override {
    if (counters_.tries_waiting.load(std::memory_order_relaxed) >= most_tries_waiting_)
      return OnWorker(std::move(rest));
    rest_ = std::move(rest);
    counters_.tries_waiting.fetch_add(1, std::memory_order_relaxed);
    asio::post(resume_on_, [self = this->shared_from_this(), attempt = std::move(attempt)] { self->OnLoop(attempt); });
    counters_.rest_to_come.fetch_sub(1, std::memory_order_relaxed);
  }

 private:
  // What the claim's winner completes the answer with.
  enum class Step { kRun, kShed, kRest, kNone, kFailed };

  void QueueRest() {
    rest_queued_at_.store(Clock::now().time_since_epoch().count(), std::memory_order_release);
    rests_->Push([self = this->shared_from_this()] { self->OnWorker(); });
  }

  // On the I/O thread, with begun work's attempt. Nothing else can have claimed the job yet: no worker has its rest,
  // and the deadline does not shed begun work before its rest is queued.
  void OnLoop(const std::function<bool(HttpResponse&)>& attempt) {
    counters_.tries_waiting.fetch_sub(1, std::memory_order_relaxed);
    bool answered = true;  // a request that is gone needs no attempt
    std::exception_ptr failure;
    if (!abandoned_.load(std::memory_order_acquire)) {
      try {
        answered = attempt(response_);
      } catch (...) {
        failure = std::current_exception();
      }
    }
    if (!answered && !failure) return QueueRest();
    counters_.waiting_for_worker.fetch_sub(1, std::memory_order_relaxed);
    if (Claim()) Answer(failure ? Step::kFailed : Step::kNone, failure);
  }

  // On the pool.
  void OnWorker() {
    counters_.waiting_for_worker.fetch_sub(1, std::memory_order_relaxed);
    // Lost: already answered by its deadline, and the request (its stream, its connection) may be gone.
    if (!Claim()) return;
    // The deadline itself belongs to the I/O thread, which may move it for begun work.
    const Clock::time_point limit = rests_ ? RestQueuedAt() + wait_ : deadline;
    const bool late = work_.shed && Clock::now() > limit;
    Answer(late ? Step::kShed : (rests_ ? Step::kRest : Step::kRun));
  }

  // On the I/O thread, once the deadline has passed.
  void Expire() override {
    auto keep = this->shared_from_this();  // a worker that loses the claim drops its hold at once
    if (rests_) {
      // Begun work: its wait for a worker runs from its rest's queueing, and looks again until then. Added again
      // behind requests with later deadlines, it may be shed by this thread up to one limit late (a worker that
      // takes it meanwhile still sheds it on time).
      const Clock::time_point now = Clock::now();
      const bool queued = rest_queued_at_.load(std::memory_order_acquire) != kNotQueued;
      const Clock::time_point limit = queued ? RestQueuedAt() + wait_ : now + wait_;
      if (now < limit) {
        deadline = limit;
        QueueDeadlines::Of(resume_on_).Add(*this, resume_on_);
        return;
      }
    }
    if (Claim()) Answer(Step::kShed);  // lost: a worker has it, and its answer follows
  }

  Clock::time_point RestQueuedAt() const {
    return Clock::time_point(Clock::duration(rest_queued_at_.load(std::memory_order_acquire)));
  }

  // The claim's winner: completes the answer, unless the stream is gone (no pipeline for it), and resumes the
  // awaiting request from its loop's queue.
  void Answer(Step step, std::exception_ptr failure = nullptr) {
    // What the work holds (the decoded request above all) goes once the answer is back on the I/O thread that
    // made it: freed where it was allocated, it stays out of the other threads' heaps.
    StoreWork work = std::exchange(work_, {});
    HttpResponse out;
    if (!abandoned_.load(std::memory_order_acquire) && step != Step::kFailed) {
      try {
        out = std::move(response_);
        if (step == Step::kShed) work.shed(out);
        if (step == Step::kRun) work.run(out);
        if (step == Step::kRest) rest_(out);  // set before this job was queued; nobody else touches it
      } catch (...) {
        failure = std::current_exception();
      }
    }
    // The failure moves on with the answer, so its exception is let go by the I/O thread that reads it, never by
    // this thread after that read.
    asio::post(resume_on_, [self = this->shared_from_this(), handler = std::move(handler_),
                            failure = std::move(failure), out = std::move(out), work = std::move(work)]() mutable {
      QueueDeadlines::Remove(*self);  // answered before its deadline
      handler(std::move(failure), std::move(out));
    });
  }

  bool Claim() { return !claimed_.exchange(true, std::memory_order_acq_rel); }

  Handler handler_;  // resumes the awaiting request; moved out by the claim's winner
  asio::any_io_executor resume_on_;
  StoreWork work_;
  HttpResponse response_;                    // what the handler made before it left the store work
  std::function<void(HttpResponse&)> rest_;  // begun work's rest: set before its job is queued, run by that job
  BunchedPosts* rests_ = nullptr;            // where begun work's rest goes; null for work queued whole
  static constexpr Clock::rep kNotQueued = std::numeric_limits<Clock::rep>::min();
  std::atomic<Clock::rep> rest_queued_at_{kNotQueued};  // when begun work's rest was queued (Clock ticks)
  ServingCounters& counters_;
  const std::atomic<bool>& abandoned_;  // read only by the winner, while the request still waits
  const Clock::duration wait_;          // the limit on the wait for a worker
  const size_t most_tries_waiting_;     // ServingContext::most_tries_waiting
  std::atomic<bool> claimed_{false};
};

// Counts one unit of work in `counter` for its own lifetime, and tells `burst` (when given) of each change.
class Counted {
 public:
  Counted(std::atomic<size_t>& counter, BurstWatch* burst) : counter_(counter), burst_(burst) {
    const size_t now = counter_.fetch_add(1, std::memory_order_relaxed) + 1;
    if (burst_) burst_->Rose(now);
  }
  ~Counted() {
    const size_t now = counter_.fetch_sub(1, std::memory_order_relaxed) - 1;
    if (burst_) burst_->Fell(now);
  }
  Counted(const Counted&) = delete;
  Counted& operator=(const Counted&) = delete;

 private:
  std::atomic<size_t>& counter_;
  BurstWatch* burst_;
};

}  // namespace

asio::awaitable<HttpResponse> RunRoute(const ServingContext& context, const Route& route, const HttpRequest& request) {
  static const std::atomic<bool> kKept{false};
  return RunRoute(context, route, request, kKept);
}

asio::awaitable<HttpResponse> RunRoute(const ServingContext& context, const Route& route, const HttpRequest& request,
                                       const std::atomic<bool>& abandoned) {
  Counted handling(context.counters.handling, context.requests_burst);
  HttpResponse response;
  StoreWork work;
  if (route.blocking) {
    // The whole handler is the store work, shed by the route's own answer.
    work.run = [&route, &request](HttpResponse& out) { route.handler(request, out); };
    if (route.shed) work.shed = [&route, &request](HttpResponse& out) { route.shed(request, out); };
  } else {
    route.handler(request, response);
    if (!response.store_work.run && !response.store_work.begin) co_return response;
    work = std::exchange(response.store_work, {});
  }
  // The store work crosses to the pool once, unless too many requests already wait for a worker: then it is
  // shed and the answer goes out at once.
  std::atomic<size_t>& waiting = context.counters.waiting_for_worker;
  if (work.shed && waiting.load(std::memory_order_relaxed) >= context.config.worker_queue) {
    work.shed(response);
    co_return response;
  }
  waiting.fetch_add(1, std::memory_order_relaxed);
  // The job takes the work and the answer so far; the awaiting coroutine resumes on its own executor with the
  // answer or the exception.
  co_return co_await asio::async_initiate<decltype(asio::use_awaitable), void(std::exception_ptr, HttpResponse)>(
      [&](auto handler) {
        const bool begins = static_cast<bool>(work.begin);
        auto job = std::make_shared<Handoff<decltype(handler)>>(
            std::move(handler), std::move(work), std::move(response), context.counters, abandoned,
            context.config.worker_queue_wait, context.most_tries_waiting);
        if (begins) {
          job->Begin(context.rests);
        } else {
          job->Start(context.workers);
        }
      },
      asio::use_awaitable);
}

void AfterWritten::Start() noexcept {
  if (auto work = std::exchange(work_, nullptr)) {
    try {
      work();
    } catch (...) {
      ReportHandlerFailure("after-answer work failed");
    }
  }
  if (auto* counters = std::exchange(counters_, nullptr)) counters->writing.fetch_sub(1, std::memory_order_relaxed);
}

void ReportHandlerFailure(std::string_view what) {
  qvlogger::PrintErrorLine("http: handler failed: " + std::string(what));
}

}  // namespace server
