// A loopback TCP relay in front of a local store, so a test can take the store away mid-run: Stop() closes
// every relayed connection and the listening socket, as a stopped server would, while the store itself keeps
// serving the other tests. Refuse() and Serve() take the store away and bring it back on the same port, as a
// store stopped and started again.
#pragma once

#include <atomic>
#include <thread>

namespace testsupport {

class TcpRelay {
 public:
  // Relays connections on a free loopback port to 127.0.0.1:`target_port`.
  explicit TcpRelay(int target_port);
  ~TcpRelay();
  TcpRelay(const TcpRelay&) = delete;
  TcpRelay& operator=(const TcpRelay&) = delete;

  // The port to connect to; 0 when the relay could not listen.
  int port() const { return port_; }
  // Closes every connection and stops listening; later connections are refused. Safe to call twice.
  void Stop();
  // Closes every connection and closes each later one as soon as it is accepted, until Serve(). Both return once
  // the relay has taken the change on.
  void Refuse() { Switch(true); }
  void Serve() { Switch(false); }

 private:
  void Run();
  void Switch(bool refuse);

  int target_port_;
  int port_ = 0;
  int listener_ = -1;
  int wake_[2] = {-1, -1};  // written by Stop() to end the relay thread
  std::thread thread_;
  std::atomic<bool> stopped_{false};
  std::atomic<bool> refusing_{false};
  std::atomic<int> switches_asked_{0};
  std::atomic<int> switches_done_{0};
};

}  // namespace testsupport
