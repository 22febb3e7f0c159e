#include "support/tcp_relay.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <tuple>
#include <utility>
#include <vector>

namespace testsupport {
namespace {

sockaddr_in Loopback(int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  return address;
}

}  // namespace

TcpRelay::TcpRelay(int target_port) : target_port_(target_port) {
  listener_ = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address = Loopback(0);
  socklen_t length = sizeof address;
  if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listener_, 64) != 0 || getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
      pipe(wake_) != 0) {
    return;
  }
  port_ = ntohs(address.sin_port);
  thread_ = std::thread([this] { Run(); });
}

TcpRelay::~TcpRelay() {
  Stop();
  for (int fd : {listener_, wake_[0], wake_[1]}) {
    if (fd >= 0) close(fd);
  }
}

void TcpRelay::Stop() {
  if (stopped_.exchange(true) || !thread_.joinable()) return;
  char byte = 0;
  if (write(wake_[1], &byte, 1) < 0) return;
  thread_.join();
}

void TcpRelay::Run() {
  std::vector<std::pair<int, int>> links;  // (client, store) sockets of each relayed connection
  char buffer[16384];
  while (true) {
    std::vector<pollfd> watched = {{wake_[0], POLLIN, 0}, {listener_, POLLIN, 0}};
    for (auto [client, store] : links) {
      watched.push_back({client, POLLIN, 0});
      watched.push_back({store, POLLIN, 0});
    }
    if (poll(watched.data(), watched.size(), -1) < 0) continue;
    if (watched[0].revents) break;
    const size_t polled = links.size();  // a link accepted below has no entry in `watched` yet
    if (watched[1].revents & POLLIN) {
      int client = accept(listener_, nullptr, nullptr);
      int store = socket(AF_INET, SOCK_STREAM, 0);
      sockaddr_in target = Loopback(target_port_);
      if (client >= 0 && store >= 0 && connect(store, reinterpret_cast<sockaddr*>(&target), sizeof target) == 0) {
        links.emplace_back(client, store);
      } else {
        if (client >= 0) close(client);
        if (store >= 0) close(store);
      }
    }
    // Copies what arrived on either side to the other; a closed side ends the link.
    std::vector<std::pair<int, int>> kept(links.begin() + static_cast<std::ptrdiff_t>(polled), links.end());
    for (size_t i = 0; i < polled; ++i) {
      auto [client, store] = links[i];
      bool open = true;
      for (auto [from, to, revents] : {std::tuple{client, store, watched[2 + 2 * i].revents},
                                       std::tuple{store, client, watched[3 + 2 * i].revents}}) {
        if (!open || !revents) continue;
        ssize_t n = read(from, buffer, sizeof buffer);
        open = n > 0 && send(to, buffer, static_cast<size_t>(n), MSG_NOSIGNAL) == n;
      }
      if (open) {
        kept.emplace_back(client, store);
      } else {
        close(client);
        close(store);
      }
    }
    links = std::move(kept);
  }
  for (auto [client, store] : links) {
    close(client);
    close(store);
  }
  close(listener_);
  listener_ = -1;
}

}  // namespace testsupport
