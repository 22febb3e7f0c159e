// The HTTPS listener: one listening socket, whose accepting thread hands each connection to the I/O threads (an
// io_context each) in turn, TLS through OpenSSL, ALPN choosing HTTP/2 or HTTP/1.1, and a worker pool for handlers
// that block on the stores. Every connection is a coroutine of its own; nothing it meets ends the process. Open
// connections are capped (more are closed as soon as they are accepted), a connection must finish its TLS
// handshake within its own time limit, and heap freed after a burst of connections goes back to the system.
#pragma once

#include <boost/asio/ssl/context.hpp>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "server/http/router.h"
#include "settings/settings.h"

namespace server {

class HttpsServer {
 public:
  // `router` and `tls` must outlive the server.
  HttpsServer(const settings::ServerSettings& config, const Router& router, boost::asio::ssl::context& tls);
  ~HttpsServer();
  HttpsServer(const HttpsServer&) = delete;
  HttpsServer& operator=(const HttpsServer&) = delete;

  // Opens the listening socket. Returns false with `error` when the address cannot be bound, also when another
  // process listens on the port.
  bool Bind(std::string& error);
  // The bound port (useful when the configured port is 0).
  uint16_t port() const { return port_; }
  // Serves until Stop or Drain; blocks the calling thread.
  void Run();
  // Ends Run at once: answers not yet written are dropped (their after-answer work still runs when the server
  // is destroyed).
  void Stop();
  // The orderly stop, from any thread but Run's: stops accepting connections, lets the requests in progress
  // finish and their answers be written (for at most `grace`), then Stop. Connections still open get no more.
  void Drain(std::chrono::milliseconds grace);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  uint16_t port_ = 0;
};

}  // namespace server
