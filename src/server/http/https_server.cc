#include <utility>  // before Asio's coroutine headers on g++ 12

#include "server/http/https_server.h"

#include <openssl/ssl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <chrono>
#include <latch>
#include <memory>
#include <thread>

#include "qvlogger/thread_name.h"
#include "server/http/connection_gate.h"
#include "server/http/serving.h"

namespace server {
namespace asio = boost::asio;
namespace beast = boost::beast;
using tcp = asio::ip::tcp;

namespace {

// Connections past this many may leave enough freed heap behind to be worth handing back once they have gone.
constexpr size_t kMemoryBurst = 64;

std::string FormatRemote(const tcp::endpoint& endpoint) {
  auto address = endpoint.address();
  std::string text = address.to_string();
  if (address.is_v6()) text = "[" + text + "]";
  return text + ":" + std::to_string(endpoint.port());
}

// Hands freed heap back to the system on the worker pool, one run at a time: it can take seconds after a large
// burst, and two at once only contend. Requests made during a run make it run once more.
class HeapReleaser {
 public:
  explicit HeapReleaser(asio::thread_pool& pool) : pool_(pool) {}

  void Request() {
    if (requests_.fetch_add(1) > 0) return;  // a run is queued or going on: it will see this request
    asio::post(pool_, [this] {
      int seen = 0;
      do {
        seen = requests_.load();
        ReleaseFreeHeapMemory();
      } while (requests_.fetch_sub(seen) != seen);
    });
  }

 private:
  asio::thread_pool& pool_;
  std::atomic<int> requests_{0};
};

// A connection's place under the cap, given back when the connection ends. Move-only.
class GatePlace {
 public:
  explicit GatePlace(ConnectionGate& gate) : gate_(&gate) {}
  GatePlace(GatePlace&& other) noexcept : gate_(std::exchange(other.gate_, nullptr)) {}
  GatePlace& operator=(GatePlace&&) = delete;
  ~GatePlace() {
    if (gate_) gate_->Leave();
  }

 private:
  ConnectionGate* gate_;
};

// Waits until the client sends its first bytes or `deadline` passes. The socket is shared with the timer so
// that a timer that fires late never touches a socket that is gone.
asio::awaitable<bool> FirstBytesArrive(std::shared_ptr<tcp::socket> socket,
                                       std::chrono::steady_clock::time_point deadline) {
  asio::steady_timer timer(socket->get_executor(), deadline);
  timer.async_wait([weak = std::weak_ptr<tcp::socket>(socket)](const beast::error_code& ec) {
    if (ec) return;
    if (auto waiting = weak.lock()) {
      beast::error_code ignored;
      waiting->cancel(ignored);
    }
  });
  beast::error_code ec;
  co_await socket->async_wait(tcp::socket::wait_read, asio::redirect_error(asio::use_awaitable, ec));
  timer.cancel();
  co_return !ec && std::chrono::steady_clock::now() < deadline;
}

asio::awaitable<void> ServeConnection(const ServingContext& context, asio::ssl::context& tls, tcp::socket accepted,
                                      [[maybe_unused]] GatePlace place) {  // held until the connection ends
  beast::error_code ec;
  std::string remote = FormatRemote(accepted.remote_endpoint(ec));
  accepted.set_option(tcp::no_delay(true), ec);
  const auto handshake_deadline = std::chrono::steady_clock::now() + context.config.tls_handshake_timeout;
  auto socket = std::make_shared<tcp::socket>(std::move(accepted));
  // The TLS stream and its buffers are made once the client starts its handshake: a connection that stays
  // quiet costs a socket, not a TLS session, and is closed when the handshake limit passes.
  if (!co_await FirstBytesArrive(socket, handshake_deadline)) {
    socket->close(ec);
    co_return;
  }
  TlsStream stream(std::move(*socket), tls);
  try {
    beast::get_lowest_layer(stream).expires_at(handshake_deadline);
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

asio::awaitable<void> AcceptLoop(const ServingContext& context, asio::ssl::context& tls, tcp::acceptor& acceptor,
                                 ConnectionGate& gate) {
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
    if (!gate.TryEnter()) {
      // Full: turned away at once, so the client can go elsewhere or come back, instead of waiting unserved.
      socket.close(ec);
      continue;
    }
    asio::co_spawn(executor, ServeConnection(context, tls, std::move(socket), GatePlace(gate)), asio::detached);
  }
}

unsigned WorkerCount(const settings::ServerSettings& c) {
  return c.worker_threads ? c.worker_threads : 4 * std::max(1u, std::thread::hardware_concurrency());
}

// Names the `count` threads of `pool` "qv-work-0", ...: one naming task per thread, each held until all have
// run, so that no thread takes two.
void NameWorkers(asio::thread_pool& pool, unsigned count) {
  auto all_named = std::make_shared<std::latch>(count);
  for (unsigned i = 0; i < count; ++i) {
    asio::post(pool, [all_named, i] {
      qvlogger::NameThisThread("qv-work-", i);
      all_named->arrive_and_wait();
    });
  }
}

}  // namespace

struct HttpsServer::Impl {
  Impl(const settings::ServerSettings& c, const Router& r, asio::ssl::context& t)
      : config(c),
        tls(t),
        workers(WorkerCount(c)),
        context{config, r, workers, counters},
        releaser(workers),
        gate(FitConnectionCap(c.max_connections), kMemoryBurst, [this] { releaser.Request(); }) {
    NameWorkers(workers, WorkerCount(c));
  }

  const settings::ServerSettings& config;
  asio::ssl::context& tls;
  asio::thread_pool workers;
  ServingCounters counters;
  ServingContext context;
  HeapReleaser releaser;
  ConnectionGate gate;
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
  // One listening socket, without SO_REUSEPORT: a port that another process serves cannot be bound, so a
  // second bidder fails at start instead of quietly taking a share of the connections. Every I/O thread
  // accepts on a descriptor of its own for that one socket.
  const tcp::endpoint endpoint(address, impl_->config.listen_port);
  for (unsigned i = 0; i < threads && !ec; ++i) {
    auto loop = std::make_unique<asio::io_context>(1);
    auto acceptor = std::make_unique<tcp::acceptor>(*loop);
    if (i == 0) {
      acceptor->open(endpoint.protocol(), ec);
      if (!ec) acceptor->set_option(tcp::acceptor::reuse_address(true), ec);  // only past TIME_WAIT sockets
      if (!ec) acceptor->bind(endpoint, ec);
      if (!ec) acceptor->listen(asio::socket_base::max_listen_connections, ec);
    } else {
      int descriptor = ::dup(impl_->acceptors.front()->native_handle());
      if (descriptor < 0) ec.assign(errno, asio::error::get_system_category());
      if (!ec) acceptor->assign(endpoint.protocol(), descriptor, ec);
      if (ec && descriptor >= 0) ::close(descriptor);
    }
    if (ec) break;
    impl_->acceptors.push_back(std::move(acceptor));
    impl_->loops.push_back(std::move(loop));
  }
  if (ec) {
    error = "listen tcp " + impl_->config.listen_host + ":" + std::to_string(impl_->config.listen_port) + ": " +
            ec.message();
    impl_->acceptors.clear();
    impl_->loops.clear();
    return false;
  }
  port_ = impl_->acceptors.front()->local_endpoint().port();  // the one asked for, or the one given for 0
  return true;
}

void HttpsServer::Run() {
  for (size_t i = 0; i < impl_->loops.size(); ++i) {
    asio::co_spawn(*impl_->loops[i], AcceptLoop(impl_->context, impl_->tls, *impl_->acceptors[i], impl_->gate),
                   asio::detached);
  }
  // Every loop on a thread of its own, named "qv-io-<n>"; the calling thread waits for them.
  std::vector<std::thread> threads;
  for (size_t i = 0; i < impl_->loops.size(); ++i) {
    threads.emplace_back([loop = impl_->loops[i].get(), i] {
      qvlogger::NameThisThread("qv-io-", static_cast<unsigned>(i));
      loop->run();
    });
  }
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
