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

#include "server/http/router.h"
#include "settings/settings.h"

namespace server {

using TlsStream = boost::beast::ssl_stream<boost::beast::tcp_stream>;

struct ServingContext {
  const settings::ServerSettings& config;
  const Router& router;
  boost::asio::thread_pool& workers;
};

// Holds an answer's after_written work and starts it on `pool` when destroyed: the sessions keep one until the
// answer is written, so the work follows the answer on every way out. Move-only.
class AfterWritten {
 public:
  AfterWritten() = default;
  AfterWritten(boost::asio::thread_pool& pool, std::function<void()> work) : pool_(&pool), work_(std::move(work)) {}
  AfterWritten(AfterWritten&& other) noexcept : pool_(other.pool_), work_(std::exchange(other.work_, nullptr)) {}
  AfterWritten& operator=(AfterWritten&& other) noexcept {
    if (this != &other) {
      Start();
      pool_ = other.pool_;
      work_ = std::exchange(other.work_, nullptr);
    }
    return *this;
  }
  ~AfterWritten() { Start(); }

  // Starts the work now instead of at destruction (once).
  void Start() noexcept;

 private:
  boost::asio::thread_pool* pool_ = nullptr;
  std::function<void()> work_;
};

// Runs the route's handler, on the worker pool when it blocks on stores, and resumes on the caller's executor.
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
