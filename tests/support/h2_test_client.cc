/*
 * Runs an nghttp2 client session in memory mode over a blocking OpenSSL connection. The
 * constructor connects, completes the handshake and installs two callbacks: one records GOAWAY,
 * the other counts streams that close cleanly. Send submits requests whose bodies ReadBody pulls
 * from strings kept in bodies_, turns them into frames with nghttp2_session_mem_send and writes
 * them through Write. Await calls ReadFor repeatedly; ReadFor feeds received bytes into the
 * session and flushes whatever the session queues in reply. open_ holds submitted stream ids until
 * they close, and closed_ and write_failed_ stop any further sending.
 */
#include "support/h2_test_client.h"

#include <nghttp2/nghttp2.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include "support/store_testing.h"

namespace testsupport {
namespace {

// body points into bodies_, a deque, so pushing later bodies leaves it valid; sent counts the
// bytes already handed to nghttp2.
struct BodySource {
  const std::string* body;
  size_t sent;
};

// Copies at most `length` bytes per call and frees the BodySource once the last byte is out. For
// example, a 40000-byte body read 16384 bytes at a time goes out as 16384, 16384 and 7232, with
// EOF on the third call. An empty body gives EOF on the first call.
ssize_t ReadBody(nghttp2_session*, int32_t, uint8_t* buf, size_t length, uint32_t* flags, nghttp2_data_source* source,
                 void*) {
  auto* s = static_cast<BodySource*>(source->ptr);
  size_t n = std::min(length, s->body->size() - s->sent);
  std::memcpy(buf, s->body->data() + s->sent, n);
  s->sent += n;
  if (s->sent == s->body->size()) {
    *flags |= NGHTTP2_DATA_FLAG_EOF;
    delete s;
  }
  return static_cast<ssize_t>(n);
}

// nghttp2_nv wants non-const pointers; they point into `name` and `value`, which must outlive the
// submit call.
nghttp2_nv Header(const char* name, const std::string& value) {
  return {reinterpret_cast<uint8_t*>(const_cast<char*>(name)),
          reinterpret_cast<uint8_t*>(const_cast<char*>(value.data())), std::strlen(name), value.size(),
          NGHTTP2_NV_FLAG_NONE};
}

}  // namespace

H2TestClient::H2TestClient(int port) {
  signal(SIGPIPE, SIG_IGN);  // a server that closes first costs a failed write, not the test
  fd_ = store_testing::ConnectToLoopback(port);
  if (fd_ < 0) return;
  // Bounds every blocking SSL_read and the handshake, so a silent server cannot hang the test.
  timeval limit{10, 0};
  setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  ctx_ = SSL_CTX_new(TLS_client_method());
  // ALPN wire format: a length byte followed by the protocol name.
  static const unsigned char kAlpn[] = {2, 'h', '2'};
  SSL_CTX_set_alpn_protos(ctx_, kAlpn, sizeof kAlpn);
  ssl_ = SSL_new(ctx_);
  SSL_set_fd(ssl_, fd_);
  // On failure session_ stays null, so connected() is false and Send and ResetOpen refuse to run.
  if (SSL_connect(ssl_) != 1) return;

  nghttp2_session_callbacks* callbacks = nullptr;
  nghttp2_session_callbacks_new(&callbacks);
  nghttp2_session_callbacks_set_on_frame_recv_callback(callbacks,
                                                       [](nghttp2_session*, const nghttp2_frame* frame, void* user) {
                                                         auto* self = static_cast<H2TestClient*>(user);
                                                         // Only GOAWAY matters here; its error code is kept
                                                         // for goaway_error().
                                                         if (frame->hd.type == NGHTTP2_GOAWAY) {
                                                           self->goaway_ = true;
                                                           self->goaway_error_ = frame->goaway.error_code;
                                                         }
                                                         return 0;
                                                       });
  nghttp2_session_callbacks_set_on_stream_close_callback(
      callbacks, [](nghttp2_session*, int32_t stream_id, uint32_t error_code, void* user) {
        auto* self = static_cast<H2TestClient*>(user);
        // erase succeeds only for streams Send opened, so each stream counts at most once. Closes
        // with any other code, such as a cancel, leave answered_ unchanged.
        if (self->open_.erase(stream_id) && error_code == NGHTTP2_NO_ERROR) ++self->answered_;
        return 0;
      });
  // `this` is the user data the callbacks cast back. The session keeps its own copy of the
  // callbacks, so they can be deleted right after.
  nghttp2_session_client_new(&session_, callbacks, this);
  nghttp2_session_callbacks_del(callbacks);
  nghttp2_submit_settings(session_, NGHTTP2_FLAG_NONE, nullptr, 0);
  Flush();
}

H2TestClient::~H2TestClient() {
  if (session_) nghttp2_session_del(session_);
  if (ssl_) SSL_free(ssl_);
  if (ctx_) SSL_CTX_free(ctx_);
  if (fd_ >= 0) close(fd_);
}

// Drains every queued frame into one buffer. mem_send returns 0 when nothing is left and a
// negative value on error, and either ends the loop.
bool H2TestClient::Flush() {
  std::string out;
  for (;;) {
    const uint8_t* data = nullptr;
    ssize_t n = nghttp2_session_mem_send(session_, &data);
    if (n <= 0) break;
    out.append(reinterpret_cast<const char*>(data), static_cast<size_t>(n));
  }
  return Write(out);
}

bool H2TestClient::Write(const std::string& bytes) {
  // write_failed_ is sticky. An empty buffer is never written, so a Flush with nothing queued does
  // not fail.
  if (!bytes.empty() && !write_failed_ && SSL_write(ssl_, bytes.data(), static_cast<int>(bytes.size())) <= 0) {
    write_failed_ = true;  // what the server sent before it closed can still be read
  }
  return !write_failed_ && !closed_;
}

bool H2TestClient::Send(const std::string& path, const std::string& body, int count, bool reset) {
  if (!session_ || closed_ || write_failed_) return false;
  // One copy of the body is shared by all `count` streams; each stream gets its own BodySource
  // offset.
  bodies_.push_back(body);
  const std::string method = "POST", scheme = "https", authority = "127.0.0.1";
  const nghttp2_nv headers[] = {Header(":method", method), Header(":scheme", scheme), Header(":authority", authority),
                                Header(":path", path)};
  std::string out;
  for (int i = 0; i < count; ++i) {
    nghttp2_data_provider provider{};
    provider.source.ptr = new BodySource{&bodies_.back(), 0};
    provider.read_callback = ReadBody;
    int32_t id = nghttp2_submit_request(session_, nullptr, headers, std::size(headers), &provider, nullptr);
    if (id < 0) return false;
    open_.insert(id);
    // HEADERS and DATA go out before the reset is queued, so the server sees the whole request first.
    for (;;) {
      const uint8_t* data = nullptr;
      ssize_t n = nghttp2_session_mem_send(session_, &data);
      if (n <= 0) break;
      out.append(reinterpret_cast<const char*>(data), static_cast<size_t>(n));
    }
    if (reset) nghttp2_submit_rst_stream(session_, NGHTTP2_FLAG_NONE, id, NGHTTP2_CANCEL);
  }
  // The requests go out first; Flush then sends the RST_STREAM frames queued in the loop.
  return Write(out) && Flush();
}

bool H2TestClient::ResetOpen() {
  if (!session_ || closed_ || write_failed_) return false;
  // This loop only queues resets. Closes, and the erases from open_ that they trigger, happen
  // inside Flush after the loop.
  for (int32_t id : open_) nghttp2_submit_rst_stream(session_, NGHTTP2_FLAG_NONE, id, NGHTTP2_CANCEL);
  return Flush();
}

int H2TestClient::Await(int answers, std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  // Each ReadFor waits no longer than the time left, so the deadline holds even if no bytes
  // arrive.
  while (session_ && !closed_ && answered_ < answers) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    ReadFor(left);
  }
  return answered_;
}

void H2TestClient::ReadFor(std::chrono::milliseconds timeout) {
  // OpenSSL may already hold decrypted bytes that poll cannot see, so the socket is polled only
  // when none are buffered.
  if (SSL_pending(ssl_) == 0) {
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(timeout.count())) <= 0) return;
  }
  char buffer[16 * 1024];
  int n = SSL_read(ssl_, buffer, sizeof buffer);
  // A clean close, an error and an expired receive timeout all count as closed.
  if (n <= 0) {
    closed_ = true;
    return;
  }
  if (nghttp2_session_mem_recv(session_, reinterpret_cast<const uint8_t*>(buffer), static_cast<size_t>(n)) < 0) {
    closed_ = true;
    return;
  }
  Flush();  // SETTINGS acknowledgements, window updates
}

}  // namespace testsupport
