// A blocking HTTP/2 client over TLS for tests that need what curl cannot do: hold a connection open, send
// requests and reset them at will (the "rapid reset" pattern), and see the server's GOAWAY and close.
#pragma once

#include <openssl/ssl.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <set>
#include <string>

struct nghttp2_session;

namespace testsupport {

class H2TestClient {
 public:
  // Connects to 127.0.0.1:`port` and completes the TLS handshake with ALPN "h2"; connected() tells whether it
  // did (a server that turns the connection away fails here).
  explicit H2TestClient(int port);
  ~H2TestClient();
  H2TestClient(const H2TestClient&) = delete;
  H2TestClient& operator=(const H2TestClient&) = delete;

  bool connected() const { return session_ != nullptr; }

  // Sends `count` POST requests with `body`; with `reset`, each stream is reset right after its body, in the
  // same write. False once the connection is gone.
  bool Send(const std::string& path, const std::string& body, int count, bool reset);
  // Resets every stream that has no complete answer yet.
  bool ResetOpen();
  // Reads what the server sends until `answers` streams in all were answered, the connection ends or `timeout`
  // passes. Returns the number of answered streams so far.
  int Await(int answers, std::chrono::milliseconds timeout);

  int answered() const { return answered_; }
  bool goaway() const { return goaway_; }
  uint32_t goaway_error() const { return goaway_error_; }
  bool closed() const { return closed_; }

 private:
  bool Flush();
  bool Write(const std::string& bytes);
  void ReadFor(std::chrono::milliseconds timeout);

  int fd_ = -1;
  SSL_CTX* ctx_ = nullptr;
  SSL* ssl_ = nullptr;
  nghttp2_session* session_ = nullptr;
  std::deque<std::string> bodies_;  // request bodies the session reads from while it sends them
  std::set<int32_t> open_;
  int answered_ = 0;
  bool goaway_ = false;
  uint32_t goaway_error_ = 0;
  bool closed_ = false;  // the server closed the connection (seen by reading)
  bool write_failed_ = false;
};

}  // namespace testsupport
