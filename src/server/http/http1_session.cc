// HTTP/1.1 over TLS with Beast: one request at a time, keep-alive, time limits on the head and between requests.
#include <utility>  // before Asio's coroutine headers on g++ 12

#include <array>
#include <cstdint>
#include <limits>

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
// Room for the headers of most requests, made at once rather than by doubling.
constexpr size_t kUsualHeaders = 8;

using RequestParser = http::request_parser<http::string_body>;

HttpRequest ToRequest(const RequestParser& parser, const std::string& remote) {
  const auto& message = parser.get();
  HttpRequest request;
  request.method = std::string(message.method_string());
  request.target = std::string(message.target());
  request.proto = message.version() == 10 ? "HTTP/1.0" : "HTTP/1.1";
  request.remote_address = remote;
  request.headers.reserve(kUsualHeaders);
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

// Writes `answer`, then starts its after-answer work; a failed write starts it too.
asio::awaitable<void> Write(const ServingContext& context, TlsStream& stream, HttpResponse& answer, bool head_only,
                            bool keep_alive, unsigned version) {
  AfterWritten after(context.counters, std::move(answer.after_written));
  http::response<http::string_body> message{static_cast<http::status>(answer.status), version};
  for (const auto& h : answer.headers) message.insert(h.name, h.value);
  message.body() = std::move(answer.body);  // the answer is not read again
  message.keep_alive(keep_alive);
  // An answer that cannot have a body (204) carries no length either, as on HTTP/2.
  if (StatusAllowsBody(answer.status)) message.prepare_payload();
  http::response_serializer<http::string_body> serializer{message};
  if (head_only) {
    co_await http::async_write_header(stream, serializer, asio::use_awaitable);
  } else {
    co_await http::async_write(stream, serializer, asio::use_awaitable);
  }
}

// Reads the rest of the request body into the parser. False when it passes the body limit; other failures throw.
asio::awaitable<bool> ReadBodyWithinLimit(TlsStream& stream, beast::flat_buffer& buffer, RequestParser& parser) {
  beast::error_code ec;
  co_await http::async_read(stream, buffer, parser, asio::redirect_error(asio::use_awaitable, ec));
  if (ec == http::error::body_limit) co_return false;
  if (ec) throw beast::system_error(ec);
  co_return true;
}

// Ends a connection whose request body was not read to its end. Closing a socket with unread input makes the
// kernel answer with a reset, which can destroy the answer before the client has read it. So the sending side
// is shut first and whatever still comes in is read and dropped, until the client closes or the time for a
// request passes.
asio::awaitable<void> CloseAfterUnreadBody(TlsStream& stream, std::chrono::milliseconds time_limit) {
  auto& tcp = beast::get_lowest_layer(stream);
  beast::error_code ec;
  tcp.socket().shutdown(asio::ip::tcp::socket::shutdown_send, ec);
  tcp.expires_after(time_limit);
  std::array<char, 16 * 1024> dropped;
  while (!ec) {
    co_await tcp.async_read_some(asio::buffer(dropped), asio::redirect_error(asio::use_awaitable, ec));
  }
}

}  // namespace

// g++ 12 at -O2 misreads the frame allocator of this Asio coroutine as a mismatched new/delete (as the sanitizer
// builds do everywhere).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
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
    RequestParser parser;
    parser.header_limit(kHeaderLimit);
    // The head is read without a body limit, so that a declared length over it gets an answer rather than a
    // parse error; the limit then holds for the body as it is read. (Beast 1.74 reads "no limit" as a limit
    // below every length, hence the largest value rather than none.)
    parser.body_limit(std::numeric_limits<std::uint64_t>::max());
    co_await http::async_read_header(stream, buffer, parser, asio::use_awaitable);
    parser.body_limit(context.config.max_body_bytes);
    const bool declared_too_large = parser.content_length() && *parser.content_length() > context.config.max_body_bytes;

    HttpRequest request = ToRequest(parser, remote);
    const unsigned version = parser.get().version();
    bool keep_alive = parser.get().keep_alive();
    const bool head_only = request.method == "HEAD";

    Router::Match match = context.router.Resolve(request);
    if (!match.answer && match.route->head_check) match.answer = match.route->head_check(request);
    const bool skip_body = match.answer || !match.route->reads_body;
    const bool expects_continue = beast::iequals(parser.get()[http::field::expect], "100-continue");
    if (skip_body) {
      // A client waiting for "100 Continue" has not sent its body, and a body over the limit is not worth
      // reading: the connection ends after the answer. Otherwise the body is already on its way and is read and
      // dropped after the answer, so the client sees the answer and the connection is kept.
      if (!parser.is_done() && (expects_continue || declared_too_large)) keep_alive = false;
    } else if (declared_too_large) {
      // Answered without reading the body (and without "100 Continue"); the connection ends after the answer.
      request.body_too_large = true;
      keep_alive = false;
    } else if (!parser.is_done()) {
      if (expects_continue) {
        static const char kContinue[] = "HTTP/1.1 100 Continue\r\n\r\n";
        co_await asio::async_write(stream, asio::buffer(kContinue, sizeof kContinue - 1), asio::use_awaitable);
      }
      if (co_await ReadBodyWithinLimit(stream, buffer, parser)) {
        request.body = std::move(parser.get().body());
      } else {
        request.body_too_large = true;
        keep_alive = false;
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
    co_await Write(context, stream, answer, head_only, keep_alive, version);
    if (keep_alive && !parser.is_done()) {
      // The body of a route that does not read it, dropped to keep the connection.
      tcp.expires_after(context.config.header_timeout);
      if (!co_await ReadBodyWithinLimit(stream, buffer, parser)) keep_alive = false;
    }
    if (!keep_alive) {
      if (!parser.is_done()) co_await CloseAfterUnreadBody(stream, context.config.header_timeout);
      co_return;
    }
  }
}

#pragma GCC diagnostic pop

}  // namespace server
