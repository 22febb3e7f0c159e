// The route table and the router's own answers.
//
// Routes are tried in registration order; the first whose path and method both match handles the request.
// Paths match whole and exactly. Outside the table the router answers by itself: 301 to the cleaned path for a
// non-canonical path, 301 without the trailing "/" for a route's path plus "/", 405 (empty body) when the path
// exists under other methods only, else 404 "404 page not found". The table is built before serving and only
// read afterwards, so it needs no lock.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "server/http/http_types.h"

namespace server {

using Handler = std::function<void(const HttpRequest&, HttpResponse&)>;
// Runs once the head is read, before the body: an answer returned here is sent and the body is never read.
using HeadCheck = std::function<std::optional<HttpResponse>(const HttpRequest&)>;

struct Route {
  std::string method;  // empty: any method
  std::string path;
  Handler handler;
  bool blocking = false;  // calls the stores: runs on the worker pool, not on the I/O thread
  // Optional, for a blocking route: answers at once, without the stores, when no worker can start the handler
  // in time (see StoreWork::shed). Without it the handler always waits for a worker.
  Handler shed;
  bool reads_body = true;  // false: the body is never read
  HeadCheck head_check;    // optional
};

class Router {
 public:
  void Add(Route route);

  struct Match {
    const Route* route = nullptr;        // the handler to run, or
    std::optional<HttpResponse> answer;  // the router's own answer
  };
  // Decides from the method and the target alone (the body is not needed).
  Match Resolve(const HttpRequest& request) const;

  const std::vector<Route>& routes() const { return routes_; }

 private:
  std::vector<Route> routes_;
};

// The canonical form of a path: rooted, no empty, "." or ".." segments, a trailing "/" kept.
std::string CleanPath(std::string_view path);
// Whether CleanPath(path) == path, found without making the clean form.
bool IsCleanPath(std::string_view path);

HttpResponse NotFound();

}  // namespace server
