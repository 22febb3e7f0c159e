// The HTTPS listener: one listening socket that every I/O thread (an io_context each) accepts on, TLS through
// OpenSSL, ALPN choosing HTTP/2 or HTTP/1.1, and a worker pool for handlers that block on the stores. Every
// connection is a coroutine of its own; nothing it meets ends the process. Open connections are capped (more are
// closed as soon as they are accepted), a connection must finish its TLS handshake within its own time limit,
// and heap freed after a burst of connections goes back to the system.
#pragma once

#include <boost/asio/ssl/context.hpp>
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
  // Serves until Stop; blocks the calling thread.
  void Run();
  void Stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  uint16_t port_ = 0;
};

}  // namespace server
