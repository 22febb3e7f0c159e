/*
 * Listens on a loopback port and runs an acceptor thread that connects each client to the
 * upstream. For each pair it starts two Pump threads, one per direction. Only the client-to-server
 * pump looks for pattern_; while Hold is in effect it counts a matching chunk and blocks on
 * released_ until Release or destruction. mutex_ guards the flags, held_, sockets_ and threads_.
 * Destruction shuts down sockets to unblock threads, joins them, then closes the descriptors.
 */
#include "support/holding_proxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include "support/store_testing.h"

namespace testsupport {
namespace {

// Needs a numeric address, which is why the constructor turns "localhost" into 127.0.0.1. Returns
// -1 when the connect fails.
int Connect(const std::string& host, int port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  inet_pton(AF_INET, host.c_str(), &address.sin_addr);
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

bool SendAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    // MSG_NOSIGNAL makes a closed peer give an error instead of SIGPIPE; partial sends are
    // resumed.
    ssize_t n = send(fd, data, size, MSG_NOSIGNAL);
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

HoldingProxy::HoldingProxy(const std::string& upstream, std::string pattern) : pattern_(std::move(pattern)) {
  // The port is the text after the last colon. Without a colon, listener_ stays -1 and ok() is
  // false.
  size_t colon = upstream.rfind(':');
  if (colon == std::string::npos) return;
  upstream_host_ = upstream.substr(0, colon);
  if (upstream_host_ == "localhost") upstream_host_ = "127.0.0.1";
  upstream_port_ = std::stoi(upstream.substr(colon + 1));
  int fd = store_testing::ListenOnLoopback(64, port_);
  if (fd < 0) return;
  listener_ = fd;
  acceptor_ = std::thread([this] { Accept(); });
}

HoldingProxy::~HoldingProxy() {
  {
    std::lock_guard lock(mutex_);
    closing_ = true;
    holding_ = false;
    // shutdown, not close, so pumps blocked in recv see the end while their descriptors stay valid
    // until the threads are joined.
    for (int fd : sockets_) shutdown(fd, SHUT_RDWR);
  }
  released_.notify_all();
  if (listener_ >= 0) {
    // Makes the blocked accept fail, so Accept returns and can be joined.
    shutdown(listener_, SHUT_RDWR);
    acceptor_.join();
    close(listener_);
  }
  for (auto& t : threads_) t.join();
  for (int fd : sockets_) close(fd);
}

void HoldingProxy::Hold(bool drop) {
  std::lock_guard lock(mutex_);
  holding_ = true;
  dropping_ = drop;
}

void HoldingProxy::Release() {
  {
    std::lock_guard lock(mutex_);
    holding_ = false;
  }
  released_.notify_all();
}

int HoldingProxy::held() const {
  std::lock_guard lock(mutex_);
  return held_;
}

void HoldingProxy::Accept() {
  for (;;) {
    int client = accept(listener_, nullptr, nullptr);
    if (client < 0) return;
    int server = Connect(upstream_host_, upstream_port_);
    std::lock_guard lock(mutex_);
    // If the upstream refuses, only this client is dropped; once closing, accepting stops.
    if (closing_ || server < 0) {
      close(client);
      if (server >= 0) close(server);
      if (closing_) return;
      continue;
    }
    sockets_.push_back(client);
    sockets_.push_back(server);
    threads_.emplace_back([this, client, server] { Pump(client, server, true); });
    threads_.emplace_back([this, client, server] { Pump(server, client, false); });
  }
}

void HoldingProxy::Pump(int from, int to, bool from_client) {
  char buffer[64 * 1024];
  std::string tail;  // the end of the previous chunk, so a pattern split between two chunks is seen
  for (;;) {
    ssize_t n = recv(from, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    if (from_client) {
      std::string seen = tail + std::string(buffer, static_cast<size_t>(n));
      std::unique_lock lock(mutex_);
      if (holding_ && seen.find(pattern_) != std::string::npos) {
        ++held_;
        // drop is read at the moment of holding, so a later Hold call does not change what happens
        // to this chunk.
        const bool drop = dropping_;
        released_.wait(lock, [this] { return !holding_ || closing_; });
        // The held chunk is never sent, and the server side is half-closed below.
        if (drop) break;
      }
      // Keeps the last pattern_.size() bytes. For example, with a 6-byte pattern and 100 bytes
      // seen, bytes 94 to 99 carry over to the next chunk.
      tail = seen.substr(seen.size() > pattern_.size() ? seen.size() - pattern_.size() : 0);
    }
    if (!SendAll(to, buffer, static_cast<size_t>(n))) break;
  }
  // Passes the end of stream on to the other side.
  shutdown(to, SHUT_WR);
}

}  // namespace testsupport
