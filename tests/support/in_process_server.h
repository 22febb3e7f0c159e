// An HTTPS server of a test's own routes, in the test's process: loopback, a free port and the test certificate.
// For tests of the HTTP layer that need no stores; they set threads and limits on settings() and add routes to
// router() before Start. It stops when the object goes.
#pragma once

#include <memory>
#include <string>
#include <thread>

#include "server/http/https_server.h"
#include "server/http/router.h"
#include "server/http/tls_context.h"
#include "settings/settings.h"
#include "support/server_process.h"

namespace testsupport {

class InProcessServer {
 public:
  InProcessServer() {
    settings_.listen_host = "127.0.0.1";
    settings_.listen_port = 0;
    const std::string certs = TestCertDir();
    settings_.cert_file = certs + "/cert.pem";
    settings_.key_file = certs + "/key.pem";
  }
  ~InProcessServer() {
    if (!serving_.joinable()) return;
    server_->Stop();
    serving_.join();
  }
  InProcessServer(const InProcessServer&) = delete;
  InProcessServer& operator=(const InProcessServer&) = delete;

  settings::ServerSettings& settings() { return settings_; }
  server::Router& router() { return router_; }

  // Binds and serves on a thread of its own; false, with the reason in `error`, when it cannot.
  bool Start(std::string& error) {
    tls_ = server::MakeTlsContext(settings_, error);
    if (!tls_) return false;
    server_ = std::make_unique<server::HttpsServer>(settings_, router_, *tls_);
    if (!server_->Bind(error)) return false;
    serving_ = std::thread([this] { server_->Run(); });
    return true;
  }

  int port() const { return server_->port(); }
  std::string Url(const std::string& path) const { return "https://127.0.0.1:" + std::to_string(port()) + path; }

 private:
  settings::ServerSettings settings_;
  server::Router router_;
  std::unique_ptr<boost::asio::ssl::context> tls_;
  std::unique_ptr<server::HttpsServer> server_;
  std::thread serving_;
};

}  // namespace testsupport
