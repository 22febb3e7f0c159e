// HTTP/1.1 over TLS with Beast: one request at a time, keep-alive, time limits on the head and between requests.
#include <utility>  // before Asio's coroutine headers on g++ 12

#include <boost/asio/redirect_error.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/http.hpp>

#include "server/http/serving.h"

namespace server {
namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;

namespace {

constexpr size_t kHeaderLimit = 64 * 1024;

HttpRequest ToRequest(const http::request_parser<http::string_body>& parser, const std::string& remote) {
  const auto& message = parser.get();
  HttpRequest request;
  request.method = std::string(message.method_string());
  request.target = std::string(message.target());
  request.proto = message.version() == 10 ? "HTTP/1.0" : "HTTP/1.1";
  request.remote_address = remote;
  for (const auto& field : message) {
    if (field.name() == http::field::host) {
      if (request.host.empty()) request.host = std::string(field.value());
      continue;
    }
    request.headers.push_back({std::string(field.name_string()), std::string(field.value())});
  }
  SplitTarget(request);
  return request;
}

asio::awaitable<void> Write(TlsStream& stream, const HttpResponse& answer, bool head_only, bool keep_alive,
                            unsigned version) {
  http::response<http::string_body> message{static_cast<http::status>(answer.status), version};
  for (const auto& h : answer.headers) message.insert(h.name, h.value);
  message.body() = answer.body;
  message.keep_alive(keep_alive);
  message.prepare_payload();
  http::response_serializer<http::string_body> serializer{message};
  if (head_only) {
    co_await http::async_write_header(stream, serializer, asio::use_awaitable);
  } else {
    co_await http::async_write(stream, serializer, asio::use_awaitable);
  }
}

// Writes `answer`, then starts its after-answer work; a failed write starts it too.
asio::awaitable<void> WriteAnswer(const ServingContext& context, TlsStream& stream, HttpResponse& answer,
                                  bool head_only, bool keep_alive, unsigned version) {
  AfterWritten after(context.workers, std::move(answer.after_written));
  co_await Write(stream, answer, head_only, keep_alive, version);
}

}  // namespace

asio::awaitable<void> ServeHttp1(const ServingContext& context, TlsStream& stream, std::string remote) {
  auto& tcp = beast::get_lowest_layer(stream);
  beast::flat_buffer buffer;
  bool first = true;
  for (;;) {
    // Between requests the peer may stay quiet for the idle limit; once a request starts, its head must arrive
    // within the header limit.
    if (!first && buffer.size() == 0) {
      tcp.expires_after(context.config.idle_timeout);
      size_t n = co_await stream.async_read_some(buffer.prepare(4096), asio::use_awaitable);
      buffer.commit(n);
    }
    first = false;
    tcp.expires_after(context.config.header_timeout);
    http::request_parser<http::string_body> parser;
    parser.header_limit(kHeaderLimit);
    parser.body_limit(context.config.max_body_bytes);
    co_await http::async_read_header(stream, buffer, parser, asio::use_awaitable);

    HttpRequest request = ToRequest(parser, remote);
    const unsigned version = parser.get().version();
    bool keep_alive = parser.get().keep_alive();
    const bool head_only = request.method == "HEAD";

    Router::Match match = context.router.Resolve(request);
    if (!match.answer && match.route->head_check) match.answer = match.route->head_check(request);
    const bool skip_body = match.answer || !match.route->reads_body;
    const bool expects_continue = beast::iequals(parser.get()[http::field::expect], "100-continue");
    if (skip_body) {
      // A client waiting for "100 Continue" has not sent its body: answering and closing is clean. Otherwise
      // the body is already on its way and is read and dropped after the answer, so the client sees the answer.
      if (!parser.is_done() && expects_continue) keep_alive = false;
    } else if (!parser.is_done()) {
      if (expects_continue) {
        static const char kContinue[] = "HTTP/1.1 100 Continue\r\n\r\n";
        co_await asio::async_write(stream, asio::buffer(kContinue, sizeof kContinue - 1), asio::use_awaitable);
      }
      beast::error_code ec;
      co_await http::async_read(stream, buffer, parser, asio::redirect_error(asio::use_awaitable, ec));
      if (ec == http::error::body_limit) {
        request.body_too_large = true;
        keep_alive = false;
      } else if (ec) {
        throw beast::system_error(ec);
      } else {
        request.body = std::move(parser.get().body());
      }
    } else {
      request.body = std::move(parser.get().body());
    }
    tcp.expires_never();

    HttpResponse answer;
    if (match.answer) {
      answer = std::move(*match.answer);
    } else {
      try {
        answer = co_await RunRoute(context, *match.route, request);
      } catch (const std::exception& e) {
        ReportHandlerFailure(e.what());
        co_return;  // the connection is dropped without an answer
      } catch (...) {
        ReportHandlerFailure("unknown failure");
        co_return;
      }
    }
    tcp.expires_after(context.config.idle_timeout);
    co_await WriteAnswer(context, stream, answer, head_only, keep_alive, version);
    if (!keep_alive) co_return;
    if (!parser.is_done()) {
      tcp.expires_after(context.config.header_timeout);
      co_await http::async_read(stream, buffer, parser, asio::use_awaitable);  // over the limit: ends the connection
    }
  }
}

}  // namespace server
