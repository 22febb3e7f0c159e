#include <utility>  // before Asio's coroutine headers on g++ 12

#include "server/http/serving.h"

#include <atomic>
#include <boost/asio/async_result.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <chrono>
#include <exception>

#include "qvlogger/log.h"

namespace server {
namespace asio = boost::asio;

namespace {

// Runs `fn` on the pool; the awaiting coroutine resumes on its own executor with the result or the exception.
// `fn` is copied into coroutine frames on its way: keep it to references and plain values.
template <typename Fn>
asio::awaitable<HttpResponse> OnPool(asio::thread_pool& pool, Fn fn) {
  co_return co_await asio::async_initiate<decltype(asio::use_awaitable), void(std::exception_ptr, HttpResponse)>(
      [&pool, fn = std::move(fn)](auto handler) mutable {
        auto resume_on = asio::get_associated_executor(handler);
        asio::post(pool, [handler = std::move(handler), fn = std::move(fn), resume_on]() mutable {
          HttpResponse response;
          std::exception_ptr failure;
          try {
            fn(response);
          } catch (...) {
            failure = std::current_exception();
          }
          asio::post(resume_on, [handler = std::move(handler), failure, response = std::move(response)]() mutable {
            handler(failure, std::move(response));
          });
        });
      },
      asio::use_awaitable);
}

// Counts one unit of work in `counter` for its own lifetime.
class Counted {
 public:
  explicit Counted(std::atomic<size_t>& counter) : counter_(counter) {
    counter_.fetch_add(1, std::memory_order_relaxed);
  }
  ~Counted() { counter_.fetch_sub(1, std::memory_order_relaxed); }
  Counted(const Counted&) = delete;
  Counted& operator=(const Counted&) = delete;

 private:
  std::atomic<size_t>& counter_;
};

}  // namespace

asio::awaitable<HttpResponse> RunRoute(const ServingContext& context, const Route& route, const HttpRequest& request) {
  static const std::atomic<bool> kKept{false};
  return RunRoute(context, route, request, kKept);
}

asio::awaitable<HttpResponse> RunRoute(const ServingContext& context, const Route& route, const HttpRequest& request,
                                       const std::atomic<bool>& abandoned) {
  Counted handling(context.counters.handling);
  HttpResponse response;
  StoreWork work;
  if (route.blocking) {
    // The whole handler is the store work, shed by the route's own answer.
    work.run = [&route, &request](HttpResponse& out) { route.handler(request, out); };
    if (route.shed) work.shed = [&route, &request](HttpResponse& out) { route.shed(request, out); };
  } else {
    route.handler(request, response);
    if (!response.store_work.run) co_return response;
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
  const auto queued_at = std::chrono::steady_clock::now();
  const std::chrono::milliseconds limit = context.config.worker_queue_wait;
  // The job refers to this frame, which waits for it (the pool is joined before any frame can go); it leaves
  // the queue, then runs the work, or sheds it when it waited past its limit.
  co_return co_await OnPool(context.workers,
                            [&work, &response, &waiting, &abandoned, queued_at, limit](HttpResponse& out) {
                              waiting.fetch_sub(1, std::memory_order_relaxed);
                              if (abandoned.load(std::memory_order_acquire))
                                return;  // the stream is gone: no pipeline for it
                              out = std::move(response);
                              if (work.shed && std::chrono::steady_clock::now() - queued_at > limit) {
                                work.shed(out);
                              } else {
                                work.run(out);
                              }
                            });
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
