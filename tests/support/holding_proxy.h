// A TCP proxy on 127.0.0.1 that can hold back what a client sends: while holding, a chunk from a client that
// contains `pattern` (say a collection name) waits before it goes on to the server, so a test can make one kind
// of store write slow without touching the store itself. Everything else passes at once, both ways.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

class HoldingProxy {
 public:
  // Forwards to `upstream` ("host:port"). Check ok() before use.
  HoldingProxy(const std::string& upstream, std::string pattern);
  ~HoldingProxy();  // releases everything held and closes every connection
  HoldingProxy(const HoldingProxy&) = delete;
  HoldingProxy& operator=(const HoldingProxy&) = delete;

  bool ok() const { return listener_ >= 0; }
  std::string address() const { return "127.0.0.1:" + std::to_string(port_); }

  // With `drop`, what is held never reaches the server: once released, each connection that held something is
  // closed instead, as a server that was stopped and started again would have lost it.
  void Hold(bool drop = false);
  void Release();
  // How many chunks have been held since the proxy started.
  int held() const;

 private:
  void Accept();
  void Pump(int from, int to, bool from_client);

  std::string upstream_host_;
  int upstream_port_ = 0;
  std::string pattern_;
  int listener_ = -1;
  int port_ = 0;
  mutable std::mutex mutex_;
  std::condition_variable released_;
  bool holding_ = false;
  bool dropping_ = false;
  bool closing_ = false;
  int held_ = 0;
  std::vector<int> sockets_;
  std::vector<std::thread> threads_;
  std::thread acceptor_;
};

}  // namespace testsupport
