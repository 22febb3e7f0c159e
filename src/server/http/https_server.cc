#include <utility>  // before Asio's coroutine headers on g++ 12

#include "server/http/https_server.h"

#include <openssl/ssl.h>
#include <pthread.h>

#include <atomic>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <chrono>
#include <functional>
#include <latch>
#include <memory>
#include <thread>

#include "handoff/thread_name.h"
#include "server/http/connection_gate.h"
#include "server/http/handoff_memory.h"
#include "server/http/loop_threads.h"
#include "server/http/serving.h"

namespace server {
namespace asio = boost::asio;
namespace beast = boost::beast;
using tcp = asio::ip::tcp;

namespace {

// Connections past this many may leave enough freed heap behind to be worth handing back once they have gone.
constexpr size_t kMemoryBurst = 64;
// The same for requests in progress at once (an overload, whose queues hold decoded requests and answers).
constexpr size_t kRequestBurst = 256;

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
  HeapReleaser(asio::thread_pool& pool, std::function<void()> release) : pool_(pool), release_(std::move(release)) {}

  void Request() {
    if (requests_.fetch_add(1) > 0) return;  // a run is queued or going on: it will see this request
    asio::post(pool_, [this] {
      int seen = 0;
      do {
        seen = requests_.load();
        release_();
      } while (requests_.fetch_sub(seen) != seen);
    });
  }

 private:
  asio::thread_pool& pool_;
  std::function<void()> release_;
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

// Starts an accepted connection on its loop. Made on the accept thread, run on the loop; its memory comes from
// `memory` (see AcceptLoop).
struct StartConnection {
  const ServingContext& context;
  asio::ssl::context& tls;
  asio::io_context& loop;
  tcp::socket socket;
  GatePlace place;
  HandoffMemory& memory;

  using allocator_type = HandoffAllocator<void>;
  allocator_type get_allocator() const { return allocator_type(memory); }

  void operator()() {
    asio::co_spawn(loop, ServeConnection(context, tls, std::move(socket), std::move(place)), asio::detached);
  }
};

// Accepts on the accept thread and hands each connection to the next I/O loop in turn. The socket is made for
// its loop here, on this thread, so the state every open socket keeps in its loop's reactor is allocated from
// this thread's heap: the reactor keeps those states for reuse for the life of the process, and made among the
// buffers of the connections they serve, a burst would leave each of them holding a page that no longer holds
// anything else. The connection's own memory is allocated on its loop, once it starts there, and the hand-off to
// the loop reuses its memory.
asio::awaitable<void> AcceptLoop(const ServingContext& context, asio::ssl::context& tls, tcp::acceptor& acceptor,
                                 ConnectionGate& gate, const std::vector<std::unique_ptr<asio::io_context>>& loops,
                                 HandoffMemory& handoff) {
  auto executor = co_await asio::this_coro::executor;
  asio::steady_timer backoff(executor);
  for (size_t next = 0;; next = (next + 1) % loops.size()) {
    beast::error_code ec;
    asio::io_context& loop = *loops[next];
    tcp::socket socket =
        co_await acceptor.async_accept(loop.get_executor(), asio::redirect_error(asio::use_awaitable, ec));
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
    asio::post(loop, StartConnection{context, tls, loop, std::move(socket), GatePlace(gate), handoff});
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
      handoff::NameThisThread("qv-work-", i);
      all_named->arrive_and_wait();
    });
  }
}

}  // namespace

// The rests of begun store work go to the workers four at a time: a store thread that finishes a group of
// records wakes a quarter as many workers, and a rest waits for at most three others (tens of microseconds each).
constexpr size_t kRestBunch = 4;
// Rests tried on each I/O thread at most at once (ServingContext::most_tries_waiting): tens of microseconds each.
constexpr size_t kTriesPerLoop = 32;

unsigned IoThreadCount(const settings::ServerSettings& c) {
  return c.io_threads ? c.io_threads : std::max(1u, std::thread::hardware_concurrency());
}

struct HttpsServer::Impl {
  Impl(const settings::ServerSettings& c, const Router& r, asio::ssl::context& t)
      : config(c),
        tls(t),
        workers(WorkerCount(c)),
        rests(workers, kRestBunch),
        context{config, r, workers, counters, rests, kTriesPerLoop * IoThreadCount(c)},
        releaser(workers,
                 [this] {
                   // The I/O threads' caches of freed blocks first, so that the heap they hold goes back too.
                   if (loop_threads) loop_threads->MoveToNewThreads();
                   ReleaseFreeHeapMemory();
                 }),
        gate(FitConnectionCap(c.max_connections), kMemoryBurst, [this] { releaser.Request(); }),
        requests_burst(kRequestBurst, [this] { releaser.Request(); }) {
    context.requests_burst = &requests_burst;
    NameWorkers(workers, WorkerCount(c));
  }

  const settings::ServerSettings& config;
  asio::ssl::context& tls;
  asio::thread_pool workers;
  ServingCounters counters;
  BunchedPosts rests;
  ServingContext context;
  HeapReleaser releaser;
  ConnectionGate gate;
  BurstWatch requests_burst;  // releases memory once an overload's queues have drained
  HandoffMemory handoff;      // before the loops: handlers still queued there at the end give their memory back
  std::vector<std::unique_ptr<asio::io_context>> loops;
  std::unique_ptr<LoopThreads> loop_threads;  // made with the loops
  // After the loops, so it goes first: an accept still pending at the end holds a socket made for one of them.
  asio::io_context accept_loop{1};
  std::unique_ptr<tcp::acceptor> acceptor;
};

HttpsServer::HttpsServer(const settings::ServerSettings& config, const Router& router, asio::ssl::context& tls)
    : impl_(std::make_unique<Impl>(config, router, tls)) {}

HttpsServer::~HttpsServer() {
  Stop();
  // Store work begun on an I/O thread hands its rest to the pool from a store's thread, within that store's time
  // limit: the pool stays until the last has.
  while (impl_->counters.rest_to_come.load() > 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  impl_->workers.join();
}

bool HttpsServer::Bind(std::string& error) {
  const unsigned threads = IoThreadCount(impl_->config);
  beast::error_code ec;
  auto address = asio::ip::make_address(impl_->config.listen_host, ec);
  if (ec) {
    error = "listen " + impl_->config.listen_host + ": " + ec.message() + ": check QV_LISTEN_HOST";
    return false;
  }
  // Without SO_REUSEPORT: a port that another process serves cannot be bound, so a second bidder fails at start
  // instead of quietly taking a share of the connections.
  const tcp::endpoint endpoint(address, impl_->config.listen_port);
  auto acceptor = std::make_unique<tcp::acceptor>(impl_->accept_loop);
  acceptor->open(endpoint.protocol(), ec);
  if (!ec) acceptor->set_option(tcp::acceptor::reuse_address(true), ec);  // only past TIME_WAIT sockets
  if (!ec) acceptor->bind(endpoint, ec);
  if (!ec) acceptor->listen(asio::socket_base::max_listen_connections, ec);
  if (ec) {
    // A port another process serves is the usual cause; an address this machine does not have, the other.
    const char* check = ec == asio::error::address_in_use ? ": check QV_LISTEN_PORT (another process serves it)"
                                                          : ": check QV_LISTEN_HOST and QV_LISTEN_PORT";
    error = "listen tcp " + impl_->config.listen_host + ":" + std::to_string(impl_->config.listen_port) + ": " +
            ec.message() + check;
    return false;
  }
  port_ = acceptor->local_endpoint().port();  // the one asked for, or the one given for 0
  impl_->acceptor = std::move(acceptor);
  std::vector<asio::io_context*> loops;
  for (unsigned i = 0; i < threads; ++i) {
    impl_->loops.push_back(std::make_unique<asio::io_context>(1));
    loops.push_back(impl_->loops.back().get());
  }
  impl_->loop_threads = std::make_unique<LoopThreads>(std::move(loops));
  return true;
}

void HttpsServer::Run() {
  if (!impl_->acceptor) return;
  asio::co_spawn(impl_->accept_loop,
                 AcceptLoop(impl_->context, impl_->tls, *impl_->acceptor, impl_->gate, impl_->loops, impl_->handoff),
                 asio::detached);
  std::thread accepting([this] {
    handoff::NameThisThread("qv-accept");
    impl_->accept_loop.run();
  });
  impl_->loop_threads->Run();
  accepting.join();
}

void HttpsServer::Drain(std::chrono::milliseconds grace) {
  asio::post(impl_->accept_loop, [acceptor = impl_->acceptor.get()] {
    beast::error_code ec;
    acceptor->close(ec);
  });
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
  impl_->accept_loop.stop();
  if (impl_->loop_threads) impl_->loop_threads->Stop();
}

}  // namespace server
