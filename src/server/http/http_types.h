// Protocol-neutral request and answer records: the HTTP/1.1 and HTTP/2 layers fill an HttpRequest and write an
// HttpResponse, so handlers and the router never see Beast or nghttp2 types.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace server {

struct Header {
  std::string name;  // as received (HTTP/2 names arrive in lower case)
  std::string value;
};

struct HttpRequest {
  std::string method;
  std::string target;           // the request target as sent: path, then "?" and the query when there is one
  std::string path;             // undecoded path part of the target
  std::string query;            // raw query without "?"
  bool has_query = false;       // a target ending in "?" has an empty query that is still there
  std::string proto;            // "HTTP/1.1", "HTTP/1.0" or "HTTP/2.0"
  std::string host;             // Host header or :authority
  std::string remote_address;   // "ip:port", IPv6 in brackets
  std::vector<Header> headers;  // every header but Host, in arrival order
  std::string body;
  bool body_too_large = false;  // the body passed the size limit and was not kept

  // First value of a header, names compared without regard to case; nullptr when absent.
  const std::string* FindHeader(std::string_view name) const;
};

struct HttpResponse;

// Takes the rest of store work begun on an I/O thread (StoreWork::begin) to a worker. Once, from any thread.
class StoreWorkRest {
 public:
  virtual ~StoreWorkRest() = default;
  // Runs `rest` on a worker, where it completes the answer as StoreWork::run does, unless the answer was shed
  // meanwhile (then `rest` never runs).
  virtual void OnWorker(std::function<void(HttpResponse&)> rest) = 0;
  // Runs `attempt` on the I/O thread that awaits the answer first: it completes the answer there and returns true
  // when it can without waiting, or returns false having left the answer alone, and then `rest` goes on as with
  // OnWorker. Neither runs once the request is gone.
  virtual void TryOnLoop(std::function<bool(HttpResponse&)> attempt, std::function<void(HttpResponse&)> rest) = 0;
};

// What a handler leaves for the worker pool because it waits on the stores. The HTTP layer runs `run` on a
// worker, which completes the answer. When no worker can start it in time (too many requests already wait for
// one, or it waited past its limit) `shed` completes the answer instead, at once; without `shed` the work
// always waits for a worker.
// Work that can go some way without blocking sets `begin` instead of `run`: the HTTP layer calls it on the I/O
// thread at once. It either completes the answer there (true) or hands what waits on the stores to the
// StoreWorkRest it is given, exactly once, then or later from any thread (false), and from then on leaves the
// answer alone (an attempt handed on with TryOnLoop may complete it). What it throws fails the request as a handler's
// failure does, so it must not throw once it has handed the rest on. Its wait limit runs from the rest's handing on to
// its start on a worker. `state` keeps alive what `run`, `shed` and `begin` point to, so they can hold plain pointers
// (small enough for std::function to keep without an allocation); it goes with them, on the I/O thread that made the
// work.
struct StoreWork {
  std::function<void(HttpResponse&)> run;
  std::function<void(HttpResponse&)> shed;
  std::function<bool(HttpResponse&, std::shared_ptr<StoreWorkRest>)> begin;
  std::shared_ptr<void> state;
};

struct HttpResponse {
  int status = 200;
  std::vector<Header> headers;
  std::string body;
  // Work that must follow the answer (its log line, its stored record). The HTTP layer runs it once the answer
  // has been written, or once writing it failed or its connection or stream is gone: exactly once in every case,
  // never before the answer is on its way, and on the I/O thread, so it must not block.
  std::function<void()> after_written;
  // Set by a handler that must still wait on the stores (see StoreWork); the HTTP layer clears it.
  StoreWork store_work;

  // Replaces a header of the same name (case-insensitive) or adds it.
  void SetHeader(std::string_view name, std::string_view value);
};

// False for the statuses whose answers never have a body (1xx, 204, 304): they carry no Content-Length either.
bool StatusAllowsBody(int status);

// Splits a request target into path and query.
void SplitTarget(HttpRequest& request);

bool EqualsIgnoreCase(std::string_view a, std::string_view b);

}  // namespace server
