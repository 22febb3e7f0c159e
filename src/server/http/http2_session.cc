// HTTP/2 over TLS with libnghttp2's session API. One reader loop feeds the session, one writer loop drains it;
// each request runs in a coroutine of its own, so a slow or failing handler holds up or ends only its stream.
// A stream the client resets before its handler has started runs no handler. Resets spend a per-connection
// budget that every answered stream tops up again: a client that resets more than the budget allows (the
// "rapid reset" flood) is sent GOAWAY and its connection is closed.
#include <utility>  // before Asio's coroutine headers on g++ 12

#include <nghttp2/nghttp2.h>

#include <atomic>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <cctype>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "server/http/serving.h"

namespace server {
namespace asio = boost::asio;
namespace beast = boost::beast;

namespace {

constexpr uint32_t kMaxConcurrentStreams = 100;
constexpr int32_t kInitialWindow = 1 << 20;
// Bytes of frames taken in before the loop's other work gets a turn: a few ordinary requests.
constexpr size_t kReadSlice = 4 * 1024;
// Resets a connection may make beyond the streams it had answered. An exchange that gives up on a slow answer
// now and then never runs out; a client that opens streams only to reset them does after this many.
constexpr size_t kResetBudget = 100;
// Room for the headers of most requests, made at once rather than by doubling.
constexpr size_t kUsualHeaders = 8;

struct H2Stream {
  int32_t id = 0;
  HttpRequest request;
  const Route* route = nullptr;
  bool dispatched = false;
  bool answered = false;
  std::atomic<bool> abandoned{false};  // closed before its answer was made: the handler must not start
  bool drop_body = false;
  std::optional<HttpResponse> early_answer;  // decided from the head; sent once the body has ended
  HttpResponse response;
  size_t sent = 0;
  AfterWritten after_written;  // handed to the writer when the stream closes (see WriteLoop)
};

class Http2Session : public std::enable_shared_from_this<Http2Session> {
 public:
  Http2Session(const ServingContext& context, TlsStream& stream, std::string remote)
      : context_(context),
        stream_(stream),
        remote_(std::move(remote)),
        wake_(stream.get_executor()),
        writer_done_(stream.get_executor()) {}

  ~Http2Session() {
    if (session_) nghttp2_session_del(session_);
  }

  asio::awaitable<void> Run() {
    if (!Start()) co_return;
    auto self = shared_from_this();
    writer_running_ = true;
    asio::co_spawn(stream_.get_executor(), WriteLoop(self), asio::detached);

    auto& tcp = beast::get_lowest_layer(stream_);
    std::array<uint8_t, 16 * 1024> buffer;
    bool first = true;
    while (!done_) {
      tcp.expires_after(first ? context_.config.header_timeout : context_.config.idle_timeout);
      first = false;
      beast::error_code ec;
      size_t n = co_await stream_.async_read_some(asio::buffer(buffer), asio::redirect_error(asio::use_awaitable, ec));
      if (ec || done_) break;
      if (!co_await TakeIn(buffer.data(), n) || done_ || closing_) break;
      if (!nghttp2_session_want_read(session_) && !nghttp2_session_want_write(session_)) break;
    }
    // Let the writer send what is queued (a GOAWAY, answers already made), then stop it.
    done_ = true;
    Wake();
    if (writer_running_) {
      writer_done_.expires_at(asio::steady_timer::time_point::max());
      beast::error_code ec;
      co_await writer_done_.async_wait(asio::redirect_error(asio::use_awaitable, ec));
    }
  }

 private:
  // Feeds what was read to the session a slice at a time, and lets the loop's other work run between slices: a
  // client that keeps the buffer full of frames holds up other connections on this loop for one slice at most.
  // False when the session fails.
  asio::awaitable<bool> TakeIn(const uint8_t* data, size_t size) {
    for (size_t taken = 0; taken < size && !done_ && !closing_;) {
      if (taken > 0) co_await asio::post(stream_.get_executor(), asio::use_awaitable);
      const size_t slice = std::min(size - taken, kReadSlice);
      if (nghttp2_session_mem_recv(session_, data + taken, slice) < 0) co_return false;
      taken += slice;
      StartHandlers();
      Wake();
    }
    co_return true;
  }

  bool Start() {
    nghttp2_session_callbacks* callbacks = nullptr;
    nghttp2_session_callbacks_new(&callbacks);
    nghttp2_session_callbacks_set_on_begin_headers_callback(callbacks, OnBeginHeaders);
    nghttp2_session_callbacks_set_on_header_callback(callbacks, OnHeader);
    nghttp2_session_callbacks_set_on_data_chunk_recv_callback(callbacks, OnDataChunk);
    nghttp2_session_callbacks_set_on_frame_recv_callback(callbacks, OnFrame);
    nghttp2_session_callbacks_set_on_stream_close_callback(callbacks, OnStreamClose);
    int rv = nghttp2_session_server_new(&session_, callbacks, this);
    nghttp2_session_callbacks_del(callbacks);
    if (rv != 0) return false;
    nghttp2_settings_entry entries[] = {{NGHTTP2_SETTINGS_MAX_CONCURRENT_STREAMS, kMaxConcurrentStreams},
                                        {NGHTTP2_SETTINGS_INITIAL_WINDOW_SIZE, kInitialWindow}};
    nghttp2_submit_settings(session_, NGHTTP2_FLAG_NONE, entries, std::size(entries));
    return true;
  }

  static asio::awaitable<void> WriteLoop(std::shared_ptr<Http2Session> self) {
    std::string out;
    for (;;) {
      out.clear();
      while (out.size() < 64 * 1024) {
        const uint8_t* data = nullptr;
        ssize_t n = nghttp2_session_mem_send(self->session_, &data);
        if (n <= 0) break;
        out.append(reinterpret_cast<const char*>(data), static_cast<size_t>(n));
      }
      if (out.empty()) {
        if (self->done_) break;
        self->wake_.expires_at(asio::steady_timer::time_point::max());
        beast::error_code ec;
        co_await self->wake_.async_wait(asio::redirect_error(asio::use_awaitable, ec));
        continue;
      }
      // Streams closed while `out` was made have their answers in it: their after-answer work starts once it
      // is written (or the write fails), when `written` is cleared.
      std::vector<AfterWritten>& written = self->writing_;
      std::swap(written, self->closed_);  // both keep their room
      beast::error_code ec;
      co_await asio::async_write(self->stream_, asio::buffer(out), asio::redirect_error(asio::use_awaitable, ec));
      written.clear();
      if (ec) {
        self->done_ = true;
        beast::get_lowest_layer(self->stream_).socket().close(ec);
        break;
      }
      if (!nghttp2_session_want_read(self->session_) && !nghttp2_session_want_write(self->session_)) {
        // A GOAWAY that ends the session has gone out: stop the reader instead of waiting for the client.
        self->done_ = true;
        beast::get_lowest_layer(self->stream_).cancel();
        break;
      }
    }
    self->writer_running_ = false;
    self->writer_done_.cancel();
  }

  void Wake() { wake_.cancel(); }

  H2Stream* Find(int32_t id) {
    auto it = streams_.find(id);
    return it == streams_.end() ? nullptr : it->second.get();
  }

  // Decides a stream once its head is complete: the router's own answer and head checks answer at once;
  // otherwise the handler runs when the body has ended.
  void OnHead(H2Stream& s, bool end_stream) {
    s.request.proto = "HTTP/2.0";
    s.request.remote_address = remote_;
    SplitTarget(s.request);
    Router::Match match = context_.router.Resolve(s.request);
    if (!match.answer && match.route->head_check) match.answer = match.route->head_check(s.request);
    s.route = match.route;
    s.early_answer = std::move(match.answer);
    // A body that nobody reads is dropped as it arrives. The answer still waits for the end of the request:
    // some clients stall their upload when an answer comes early, and others take a reset as an error.
    s.drop_body = s.early_answer || !s.route->reads_body;
    if (end_stream) Finish(s);
  }

  // The request has ended: send the answer decided from the head, or run the handler.
  void Finish(H2Stream& s) {
    if (s.early_answer) {
      HttpResponse answer = std::move(*s.early_answer);
      s.early_answer.reset();
      s.dispatched = true;
      Submit(s, std::move(answer));
    } else if (s.route) {
      Dispatch(s);
    }
  }

  // The handler starts once the frames of this read are taken in (StartHandlers), so a stream whose reset came
  // in the same read costs no handler.
  void Dispatch(H2Stream& s) {
    if (s.dispatched || closing_) return;
    s.dispatched = true;
    ready_.push_back(s.id);
  }

  void StartHandlers() {
    for (int32_t id : ready_) {
      auto it = streams_.find(id);
      if (it == streams_.end() || closing_) continue;  // closed meanwhile
      asio::co_spawn(stream_.get_executor(), Handle(shared_from_this(), it->second), asio::detached);
    }
    ready_.clear();
  }

  static asio::awaitable<void> Handle(std::shared_ptr<Http2Session> self, std::shared_ptr<H2Stream> s) {
    if (s->abandoned.load(std::memory_order_relaxed)) co_return;  // reset before it could start
    try {
      HttpResponse response = co_await RunRoute(self->context_, *s->route, s->request, s->abandoned);
      if (!self->done_ && self->Find(s->id) == s.get()) {
        self->Submit(*s, std::move(response));
      } else {
        AfterWritten gone(self->context_.counters, std::move(response.after_written));  // the stream went first
      }
    } catch (const std::exception& e) {
      ReportHandlerFailure(e.what());
      self->Reset(s->id);
    } catch (...) {
      ReportHandlerFailure("unknown failure");
      self->Reset(s->id);
    }
  }

  void Reset(int32_t id) {
    if (done_) return;
    nghttp2_submit_rst_stream(session_, NGHTTP2_FLAG_NONE, id, NGHTTP2_INTERNAL_ERROR);
    Wake();
  }

  // The client reset a stream we had not finished: it spends the budget, and past the budget the connection
  // is told to go away and closed. Streams still waiting for a worker then never start.
  void OnClientReset() {
    if (reset_budget_ > 0) {
      --reset_budget_;
      return;
    }
    closing_ = true;
    for (auto& [id, stream] : streams_) stream->abandoned.store(true, std::memory_order_release);
    nghttp2_session_terminate_session(session_, NGHTTP2_ENHANCE_YOUR_CALM);
    Wake();
  }

  void Submit(H2Stream& s, HttpResponse response) {
    s.answered = true;
    s.response = std::move(response);
    s.after_written = AfterWritten(context_.counters, std::move(s.response.after_written));
    // The header block is put together in the session's own buffers, which keep their room from one answer to
    // the next; nghttp2 copies it.
    std::string& names = header_names_;
    names.clear();
    for (const auto& h : s.response.headers) {
      for (char c : h.name) names += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    std::vector<nghttp2_nv>& nva = header_block_;
    nva.clear();
    auto add = [&nva](std::string_view name, std::string_view value) {
      nva.push_back({reinterpret_cast<uint8_t*>(const_cast<char*>(name.data())),
                     reinterpret_cast<uint8_t*>(const_cast<char*>(value.data())), name.size(), value.size(),
                     NGHTTP2_NV_FLAG_NONE});
    };
    std::string status = std::to_string(s.response.status);
    std::string length = std::to_string(s.response.body.size());
    add(":status", status);
    size_t name_at = 0;
    for (const auto& h : s.response.headers) {
      add(std::string_view(names).substr(name_at, h.name.size()), h.value);
      name_at += h.name.size();
    }
    if (StatusAllowsBody(s.response.status)) add("content-length", length);
    nghttp2_data_provider provider{};
    provider.source.ptr = &s;
    provider.read_callback = ReadBody;
    bool has_body = !s.response.body.empty() && s.request.method != "HEAD";
    if (nghttp2_submit_response(session_, s.id, nva.data(), nva.size(), has_body ? &provider : nullptr) != 0) {
      nghttp2_submit_rst_stream(session_, NGHTTP2_FLAG_NONE, s.id, NGHTTP2_INTERNAL_ERROR);
    }
    Wake();
  }

  static ssize_t ReadBody(nghttp2_session*, int32_t, uint8_t* buf, size_t length, uint32_t* flags,
                          nghttp2_data_source* source, void*) {
    auto* s = static_cast<H2Stream*>(source->ptr);
    size_t left = s->response.body.size() - s->sent;
    size_t n = std::min(left, length);
    std::memcpy(buf, s->response.body.data() + s->sent, n);
    s->sent += n;
    if (s->sent == s->response.body.size()) *flags |= NGHTTP2_DATA_FLAG_EOF;
    return static_cast<ssize_t>(n);
  }

  static int OnBeginHeaders(nghttp2_session*, const nghttp2_frame* frame, void* user) {
    auto* self = static_cast<Http2Session*>(user);
    if (frame->hd.type != NGHTTP2_HEADERS || frame->headers.cat != NGHTTP2_HCAT_REQUEST) return 0;
    auto s = std::make_shared<H2Stream>();
    s->id = frame->hd.stream_id;
    s->request.headers.reserve(kUsualHeaders);
    self->streams_[s->id] = std::move(s);
    return 0;
  }

  static int OnHeader(nghttp2_session*, const nghttp2_frame* frame, const uint8_t* name, size_t namelen,
                      const uint8_t* value, size_t valuelen, uint8_t, void* user) {
    auto* self = static_cast<Http2Session*>(user);
    H2Stream* s = self->Find(frame->hd.stream_id);
    if (!s || s->dispatched) return 0;
    std::string_view n(reinterpret_cast<const char*>(name), namelen);
    std::string_view v(reinterpret_cast<const char*>(value), valuelen);
    HttpRequest& r = s->request;
    if (n == ":method") {
      r.method = v;
    } else if (n == ":path") {
      r.target = v;
    } else if (n == ":authority") {
      r.host = v;
    } else if (!n.empty() && n[0] == ':') {
      // :scheme and other pseudo-headers carry nothing the handlers read
    } else if (n == "host") {
      if (r.host.empty()) r.host = v;
    } else {
      r.headers.push_back({std::string(n), std::string(v)});
    }
    return 0;
  }

  static int OnDataChunk(nghttp2_session*, uint8_t, int32_t stream_id, const uint8_t* data, size_t len, void* user) {
    auto* self = static_cast<Http2Session*>(user);
    H2Stream* s = self->Find(stream_id);
    if (!s || s->dispatched || s->drop_body) return 0;
    HttpRequest& r = s->request;
    if (r.body_too_large) return 0;
    if (r.body.size() + len > self->context_.config.max_body_bytes) {
      r.body_too_large = true;
      r.body.clear();
      r.body.shrink_to_fit();
      return 0;
    }
    r.body.append(reinterpret_cast<const char*>(data), len);
    return 0;
  }

  static int OnFrame(nghttp2_session*, const nghttp2_frame* frame, void* user) {
    auto* self = static_cast<Http2Session*>(user);
    H2Stream* s = self->Find(frame->hd.stream_id);
    if (!s) return 0;
    const bool end_stream = frame->hd.flags & NGHTTP2_FLAG_END_STREAM;
    if (frame->hd.type == NGHTTP2_RST_STREAM) {
      self->OnClientReset();
    } else if (frame->hd.type == NGHTTP2_HEADERS && frame->headers.cat == NGHTTP2_HCAT_REQUEST) {
      self->OnHead(*s, end_stream);
    } else if (frame->hd.type == NGHTTP2_DATA && end_stream) {
      if (!s->dispatched) self->Finish(*s);
    }
    return 0;
  }

  static int OnStreamClose(nghttp2_session*, int32_t stream_id, uint32_t error_code, void* user) {
    auto* self = static_cast<Http2Session*>(user);
    auto it = self->streams_.find(stream_id);
    if (it == self->streams_.end()) return 0;
    H2Stream& s = *it->second;
    s.abandoned.store(true, std::memory_order_release);
    if (s.answered && error_code == NGHTTP2_NO_ERROR && self->reset_budget_ < kResetBudget) ++self->reset_budget_;
    self->closed_.push_back(std::move(s.after_written));
    self->streams_.erase(it);
    return 0;
  }

  const ServingContext& context_;
  TlsStream& stream_;
  std::string remote_;
  nghttp2_session* session_ = nullptr;
  std::map<int32_t, std::shared_ptr<H2Stream>> streams_;
  std::vector<AfterWritten> closed_;   // after-answer work of streams whose last frame is in the next write
  std::vector<AfterWritten> writing_;  // after-answer work of streams whose last frame is being written
  std::string header_names_;           // the lower-case header names of the answer being submitted
  std::vector<nghttp2_nv> header_block_;
  std::vector<int32_t> ready_;  // streams whose request ended in this read: their handlers start after it
  asio::steady_timer wake_;
  asio::steady_timer writer_done_;
  bool done_ = false;
  bool closing_ = false;  // GOAWAY sent for too many resets: read no more, send what is queued, close
  bool writer_running_ = false;
  size_t reset_budget_ = kResetBudget;
};

}  // namespace

asio::awaitable<void> ServeHttp2(const ServingContext& context, TlsStream& stream, std::string remote) {
  auto session = std::make_shared<Http2Session>(context, stream, std::move(remote));
  co_await session->Run();
}

}  // namespace server
