/*
 * A background thread owns every relayed connection. It polls the wake pipe, the listener and both
 * sockets of each link, connects each accepted client to the target port, and copies bytes across
 * in both directions. Stop and Switch reach the thread only through atomics and a byte on the wake
 * pipe, so only the thread touches the links.
 */
#include "support/tcp_relay.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <tuple>
#include <utility>
#include <vector>

#include "support/store_testing.h"

namespace testsupport {

TcpRelay::TcpRelay(int target_port) : target_port_(target_port) {
  int port = 0;
  listener_ = store_testing::ListenOnLoopback(64, port);
  // On failure port_ stays 0 and no thread runs, so a later Stop returns at once.
  if (listener_ < 0 || pipe(wake_) != 0) return;
  port_ = port;
  thread_ = std::thread([this] { Run(); });
}

TcpRelay::~TcpRelay() {
  Stop();
  // Runs after Stop has joined the thread. Run has already closed the listener and set it to -1,
  // so it is not closed twice.
  for (int fd : {listener_, wake_[0], wake_[1]}) {
    if (fd >= 0) close(fd);
  }
}

void TcpRelay::Stop() {
  // exchange lets only the first call go on, so a second Stop returns without writing.
  if (stopped_.exchange(true) || !thread_.joinable()) return;
  char byte = 0;
  if (write(wake_[1], &byte, 1) < 0) return;
  thread_.join();
}

void TcpRelay::Switch(bool refuse) {
  // Set before the wake byte, so the thread sees the new mode when it reads that byte.
  refusing_ = refuse;
  // Each call takes a number and then waits until the thread has recorded at least that number, or
  // until the relay has stopped.
  const int asked = ++switches_asked_;
  char byte = 1;
  if (write(wake_[1], &byte, 1) < 0) return;
  while (switches_done_ < asked && !stopped_) std::this_thread::sleep_for(std::chrono::milliseconds(1));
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
    // A failed poll, such as one cut short by a signal, is retried.
    if (poll(watched.data(), watched.size(), -1) < 0) continue;
    // The wake byte is handled alone in its round, so revents read before links were closed are
    // never used.
    if (watched[0].revents) {
      char byte = 0;
      if (read(wake_[0], &byte, 1) != 1 || stopped_) break;
      if (refusing_) {
        for (auto [client, store] : links) {
          close(client);
          close(store);
        }
        links.clear();
      }
      // Copies the latest count, so one wake settles every switch asked before it.
      switches_done_ = switches_asked_.load();
      continue;
    }
    // For example, with two links watched[2..5] hold their sockets; a third link accepted this
    // round goes into `kept` unread.
    const size_t polled = links.size();  // a link accepted below has no entry in `watched` yet
    if (watched[1].revents & POLLIN) {
      int client = accept(listener_, nullptr, nullptr);
      // While refusing, no store connection is made, so the accepted client is closed at once.
      int store = refusing_ ? -1 : store_testing::ConnectToLoopback(target_port_);
      if (client >= 0 && store >= 0) {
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
        // Any event, including POLLHUP or POLLERR, leads to a read, which then returns 0 or -1 and
        // ends the link.
        if (!open || !revents) continue;
        ssize_t n = read(from, buffer, sizeof buffer);
        // MSG_NOSIGNAL makes a send to a closed peer fail instead of raising SIGPIPE in the test
        // process; a short send also ends the link.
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
