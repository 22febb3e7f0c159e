/*
 * Resolves a request to a route or to the router's own answer, in this order: a non-canonical path
 * gets a 301 to CleanPath's form, an exact path-and-method match gets the route, a path registered
 * only under other methods gets 405, a path whose form without its trailing "/" is a route gets a
 * 301 there, and anything else gets 404. CleanPath and IsCleanPath must agree, or a redirect could
 * point at a path that is redirected again.
 */
#include "server/http/router.h"

namespace server {

void Router::Add(Route route) { routes_.push_back(std::move(route)); }

std::string CleanPath(std::string_view path) {
  if (path.empty()) return "/";
  std::vector<std::string_view> segments;
  size_t pos = 0;
  // "<=" lets the segment after the last "/" be read even when it is empty; e.g. "/a/./b/../c/"
  // keeps segments a and c and becomes "/a/c/".
  while (pos <= path.size()) {
    size_t slash = path.find('/', pos);
    if (slash == std::string_view::npos) slash = path.size();
    std::string_view segment = path.substr(pos, slash - pos);
    if (segment == "..") {
      // ".." at the root is dropped: "/../x" becomes "/x".
      if (!segments.empty()) segments.pop_back();
    } else if (!segment.empty() && segment != ".") {
      segments.push_back(segment);
    }
    pos = slash + 1;
  }
  std::string out;
  for (auto s : segments) {
    out += '/';
    out += s;
  }
  if (out.empty()) out = "/";
  if (path.back() == '/' && out != "/") out += '/';  // a trailing "/" is kept
  return out;
}

bool IsCleanPath(std::string_view path) {
  if (path.empty() || path.front() != '/') return false;
  // Starts past the leading "/", so "/" alone is clean.
  for (size_t start = 1; start < path.size();) {
    size_t slash = path.find('/', start);
    if (slash == std::string_view::npos) slash = path.size();
    std::string_view segment = path.substr(start, slash - start);
    // An empty segment is only the one after a trailing "/".
    if ((segment.empty() && slash != path.size()) || segment == "." || segment == "..") return false;
    start = slash + 1;
  }
  return true;
}

HttpResponse NotFound() {
  HttpResponse r;
  r.status = 404;
  r.SetHeader("Content-Type", "text/plain; charset=utf-8");
  r.body = "404 page not found\n";
  return r;
}

namespace {

HttpResponse Redirect(const std::string& location, const HttpRequest& request) {
  HttpResponse r;
  r.status = 301;
  std::string target = location;
  // The query is carried over unchanged; a query that is present but empty still gets its "?".
  if (request.has_query) {
    target += '?';
    target += request.query;
  }
  r.SetHeader("Location", target);
  return r;
}

}  // namespace

Router::Match Router::Resolve(const HttpRequest& request) const {
  Match match;
  const std::string& path = request.path;
  if (!IsCleanPath(path)) {
    match.answer = Redirect(CleanPath(path), request);
    return match;
  }
  bool path_known = false;
  for (const auto& route : routes_) {
    if (route.path != path) continue;
    path_known = true;
    if (route.method.empty() || route.method == request.method) {
      match.route = &route;
      return match;
    }
  }
  if (path_known) {
    HttpResponse r;
    r.status = 405;
    match.answer = std::move(r);
    return match;
  }
  // Reached only when no route has this exact path, so a route registered with a trailing "/"
  // keeps serving it; "/" itself is excluded. E.g. "/status/" with a route "/status" is redirected
  // to "/status".
  if (path.size() > 1 && path.back() == '/') {
    std::string_view without(path.data(), path.size() - 1);
    for (const auto& route : routes_) {
      if (route.path == without) {
        match.answer = Redirect(route.path, request);
        return match;
      }
    }
  }
  match.answer = NotFound();
  return match;
}

}  // namespace server
