#include <utility>  // before Asio's coroutine headers on g++ 12

#include "server/http/https_server.h"

#include <netinet/tcp.h>
#include <openssl/ssl.h>
#include <sys/socket.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <chrono>
#include <thread>

#include "server/http/serving.h"

namespace server {
namespace asio = boost::asio;
namespace beast = boost::beast;
using tcp = asio::ip::tcp;

namespace {

using ReusePort = asio::detail::socket_option::boolean<SOL_SOCKET, SO_REUSEPORT>;

std::string FormatRemote(const tcp::endpoint& endpoint) {
  auto address = endpoint.address();
  std::string text = address.to_string();
  if (address.is_v6()) text = "[" + text + "]";
  return text + ":" + std::to_string(endpoint.port());
}

asio::awaitable<void> ServeConnection(const ServingContext& context, asio::ssl::context& tls, tcp::socket socket) {
  beast::error_code ec;
  std::string remote = FormatRemote(socket.remote_endpoint(ec));
  socket.set_option(tcp::no_delay(true), ec);
  TlsStream stream(std::move(socket), tls);
  try {
    beast::get_lowest_layer(stream).expires_after(context.config.header_timeout);
    co_await stream.async_handshake(asio::ssl::stream_base::server, asio::use_awaitable);
    const unsigned char* alpn = nullptr;
    unsigned int alpn_length = 0;
    SSL_get0_alpn_selected(stream.native_handle(), &alpn, &alpn_length);
    if (alpn_length == 2 && alpn[0] == 'h' && alpn[1] == '2') {
      co_await ServeHttp2(context, stream, std::move(remote));
    } else {
      co_await ServeHttp1(context, stream, std::move(remote));
    }
  } catch (...) {
    // A peer that leaves, times out or speaks nonsense ends only its own connection.
  }
  beast::get_lowest_layer(stream).socket().shutdown(tcp::socket::shutdown_both, ec);
  beast::get_lowest_layer(stream).socket().close(ec);
}

asio::awaitable<void> AcceptLoop(const ServingContext& context, asio::ssl::context& tls, tcp::acceptor& acceptor) {
  auto executor = co_await asio::this_coro::executor;
  asio::steady_timer backoff(executor);
  for (;;) {
    beast::error_code ec;
    tcp::socket socket = co_await acceptor.async_accept(asio::redirect_error(asio::use_awaitable, ec));
    if (ec == asio::error::operation_aborted) co_return;
    if (ec) {
      // Out of descriptors or a passing network error: wait a moment instead of spinning.
      backoff.expires_after(std::chrono::milliseconds(50));
      co_await backoff.async_wait(asio::redirect_error(asio::use_awaitable, ec));
      continue;
    }
    asio::co_spawn(executor, ServeConnection(context, tls, std::move(socket)), asio::detached);
  }
}

}  // namespace

struct HttpsServer::Impl {
  Impl(const settings::ServerSettings& c, const Router& r, asio::ssl::context& t)
      : config(c),
        tls(t),
        workers(c.worker_threads ? c.worker_threads : 4 * std::max(1u, std::thread::hardware_concurrency())),
        context{config, r, workers, counters} {}

  const settings::ServerSettings& config;
  asio::ssl::context& tls;
  asio::thread_pool workers;
  ServingCounters counters;
  ServingContext context;
  std::vector<std::unique_ptr<asio::io_context>> loops;
  std::vector<std::unique_ptr<tcp::acceptor>> acceptors;
};

HttpsServer::HttpsServer(const settings::ServerSettings& config, const Router& router, asio::ssl::context& tls)
    : impl_(std::make_unique<Impl>(config, router, tls)) {}

HttpsServer::~HttpsServer() {
  Stop();
  impl_->workers.join();
}

bool HttpsServer::Bind(std::string& error) {
  unsigned threads =
      impl_->config.io_threads ? impl_->config.io_threads : std::max(1u, std::thread::hardware_concurrency());
  beast::error_code ec;
  auto address = asio::ip::make_address(impl_->config.listen_host, ec);
  if (ec) {
    error = "listen " + impl_->config.listen_host + ": " + ec.message();
    return false;
  }
  uint16_t port = impl_->config.listen_port;
  for (unsigned i = 0; i < threads; ++i) {
    auto loop = std::make_unique<asio::io_context>(1);
    auto acceptor = std::make_unique<tcp::acceptor>(*loop);
    tcp::endpoint endpoint(address, port);
    acceptor->open(endpoint.protocol(), ec);
    if (!ec) acceptor->set_option(tcp::acceptor::reuse_address(true), ec);
    if (!ec) acceptor->set_option(ReusePort(true), ec);
    if (!ec) acceptor->bind(endpoint, ec);
    if (!ec) acceptor->listen(asio::socket_base::max_listen_connections, ec);
    if (ec) {
      error = "listen tcp " + impl_->config.listen_host + ":" + std::to_string(port) + ": " + ec.message();
      impl_->acceptors.clear();
      impl_->loops.clear();
      return false;
    }
    port = acceptor->local_endpoint().port();  // the first socket fixes the port when 0 was asked for
    impl_->acceptors.push_back(std::move(acceptor));
    impl_->loops.push_back(std::move(loop));
  }
  port_ = port;
  return true;
}

void HttpsServer::Run() {
  for (size_t i = 0; i < impl_->loops.size(); ++i) {
    asio::co_spawn(*impl_->loops[i], AcceptLoop(impl_->context, impl_->tls, *impl_->acceptors[i]), asio::detached);
  }
  std::vector<std::thread> threads;
  for (size_t i = 1; i < impl_->loops.size(); ++i) {
    threads.emplace_back([loop = impl_->loops[i].get()] { loop->run(); });
  }
  if (!impl_->loops.empty()) impl_->loops[0]->run();
  for (auto& t : threads) t.join();
}

void HttpsServer::Drain(std::chrono::milliseconds grace) {
  for (size_t i = 0; i < impl_->loops.size(); ++i) {
    asio::post(*impl_->loops[i], [acceptor = impl_->acceptors[i].get()] {
      beast::error_code ec;
      acceptor->close(ec);
    });
  }
  // Idle twice in a row: an answer passes from its handler to its connection within one step of its loop, so a
  // single look could fall between the two counts.
  const ServingCounters& counters = impl_->counters;
  const auto deadline = std::chrono::steady_clock::now() + grace;
  for (int idle = 0; idle < 2 && std::chrono::steady_clock::now() < deadline;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const bool busy = counters.handling.load() > 0 || counters.writing.load() > 0;
    idle = busy ? 0 : idle + 1;
  }
  Stop();
}

void HttpsServer::Stop() {
  for (auto& loop : impl_->loops) loop->stop();
}

}  // namespace server
