#include <utility>  // before Asio's coroutine headers on g++ 12

#include "server/http/serving.h"

#include <boost/asio/async_result.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <exception>

#include "qvlogger/log.h"

namespace server {
namespace asio = boost::asio;

namespace {

// Runs `fn` on the pool; the awaiting coroutine resumes on its own executor with the result or the exception.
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

}  // namespace

asio::awaitable<HttpResponse> RunRoute(const ServingContext& context, const Route& route, const HttpRequest& request) {
  static const std::atomic<bool> kKept{false};
  return RunRoute(context, route, request, kKept);
}

asio::awaitable<HttpResponse> RunRoute(const ServingContext& context, const Route& route, const HttpRequest& request,
                                       const std::atomic<bool>& abandoned) {
  if (route.blocking) {
    co_return co_await OnPool(context.workers, [&route, &request, &abandoned](HttpResponse& response) {
      if (abandoned.load(std::memory_order_acquire)) return;
      route.handler(request, response);
    });
  }
  HttpResponse response;
  route.handler(request, response);
  co_return response;
}

void AfterWritten::Start() noexcept {
  if (!work_) return;
  try {
    asio::post(*pool_, [work = std::exchange(work_, nullptr)] {
      try {
        work();
      } catch (...) {
        ReportHandlerFailure("after-answer work failed");
      }
    });
  } catch (...) {
    ReportHandlerFailure("after-answer work could not be started");
  }
}

void ReportHandlerFailure(std::string_view what) {
  qvlogger::PrintErrorLine("http: handler failed: " + std::string(what));
}

}  // namespace server
