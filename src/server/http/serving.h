// What every connection needs to serve requests, and the protocol-neutral request dispatch. Internal to the
// HTTPS layer: handlers never include this.
#pragma once

#include <utility>  // before Asio's coroutine headers on g++ 12

#include <atomic>
#include <functional>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/ssl/ssl_stream.hpp>

#include "server/http/bunched_posts.h"
#include "server/http/burst_watch.h"
#include "server/http/router.h"
#include "settings/settings.h"

namespace server {

using TlsStream = boost::beast::ssl_stream<boost::beast::tcp_stream>;

// What a server is busy with, for its orderly stop and for its bound on requests waiting for a worker.
struct ServingCounters {
  std::atomic<size_t> handling{0};            // handlers running, or waiting for their store work
  std::atomic<size_t> writing{0};             // answers handed to a connection, not yet written or given up
  std::atomic<size_t> waiting_for_worker{0};  // store work queued for the worker pool (or begun on an I/O
                                              // thread and on its way to it), not yet started
  // Store work begun on an I/O thread whose rest is not on the pool yet nor on its way from its I/O thread: the
  // pool must outlive it.
  std::atomic<size_t> rest_to_come{0};
  // Rests of begun store work sent back to their I/O threads to be tried there, not tried yet.
  std::atomic<size_t> tries_waiting{0};
};

struct ServingContext {
  const settings::ServerSettings& config;
  const Router& router;
  boost::asio::thread_pool& workers;
  ServingCounters& counters;
  BunchedPosts& rests;  // the rests of store work begun on the I/O threads, on their way to `workers`
  // Beyond this many tries waiting on the I/O threads a rest goes straight to the workers: a burst of rests (a
  // store that answers a long-held group at once) is worked off by the pool in parallel instead of one loop
  // running them one after the other.
  size_t most_tries_waiting = 0;
  // Told of every rise and fall of `counters.handling`, when given: the end of a burst of requests hands what
  // they left in the allocator back to the system.
  BurstWatch* requests_burst = nullptr;
};

// Holds an answer's after_written work while the answer is written, and runs it, on the thread that holds it,
// when destroyed: the sessions keep one until the answer is written, so the work follows the answer on every way
// out. The work must not block (it runs on an I/O thread). Counts the answer in `counters.writing` meanwhile.
// Move-only.
class AfterWritten {
 public:
  AfterWritten() = default;
  AfterWritten(ServingCounters& counters, std::function<void()> work) : counters_(&counters), work_(std::move(work)) {
    counters_->writing.fetch_add(1, std::memory_order_relaxed);
  }
  AfterWritten(AfterWritten&& other) noexcept
      : counters_(std::exchange(other.counters_, nullptr)), work_(std::exchange(other.work_, nullptr)) {}
  AfterWritten& operator=(AfterWritten&& other) noexcept {
    if (this != &other) {
      Start();
      counters_ = std::exchange(other.counters_, nullptr);
      work_ = std::exchange(other.work_, nullptr);
    }
    return *this;
  }
  ~AfterWritten() { Start(); }

  // Runs the work now instead of at destruction (once).
  void Start() noexcept;

 private:
  ServingCounters* counters_ = nullptr;
  std::function<void()> work_;
};

// Runs the route's handler and resumes on the caller's executor. A blocking route's handler runs on the worker
// pool; any other runs here, and the store work it leaves (HttpResponse::store_work) crosses to the pool once.
// Both wait for a worker within the bound on waiting requests (ServerSettings::worker_queue, worker_queue_wait):
// work that can be shed (the store work's shed answer, or the blocking route's Route::shed) is shed at once when
// too many already wait, and, on this I/O thread, as soon as its wait passes the limit, however long every
// worker stays busy; then it never runs. The coroutine must run on a loop that one thread runs.
// A handler's exception is rethrown here; the protocol layer decides what it ends (a connection or a stream).
boost::asio::awaitable<HttpResponse> RunRoute(const ServingContext& context, const Route& route,
                                              const HttpRequest& request);
// The same for a request the client may give up on while it waits for a worker: when `abandoned` is set by the
// time the handler would start, the handler does not run and the answer is empty.
boost::asio::awaitable<HttpResponse> RunRoute(const ServingContext& context, const Route& route,
                                              const HttpRequest& request, const std::atomic<bool>& abandoned);

// Serves HTTP/1.1 requests on an established TLS stream until the peer leaves, a time limit passes or a
// handler fails.
boost::asio::awaitable<void> ServeHttp1(const ServingContext& context, TlsStream& stream, std::string remote);

// Serves an HTTP/2 session on an established TLS stream (ALPN "h2").
boost::asio::awaitable<void> ServeHttp2(const ServingContext& context, TlsStream& stream, std::string remote);

// Writes a handler failure to standard error with the local date and time.
void ReportHandlerFailure(std::string_view what);

}  // namespace server
