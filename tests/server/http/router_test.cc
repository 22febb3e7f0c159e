/*
 * Checks routing and the fixed routes: when the router picks a route or answers itself with a
 * redirect, 405 or 404, how paths are cleaned and that the quick clean check agrees, the exact
 * shape of the home page and sample bid response, and the order of the real route table.
 */
#include "server/http/router.h"

#include <gtest/gtest.h>

#include "server/endpoints/fixed_routes.h"
#include "server/routes.h"

namespace {

using server::HttpRequest;
using server::HttpResponse;

HttpRequest Request(std::string method, std::string target) {
  HttpRequest r;
  r.method = std::move(method);
  r.target = std::move(target);
  // Splits the target the way the server does before routing, so "/?a=1" resolves by its path
  // alone.
  server::SplitTarget(r);
  return r;
}

server::Router TestRouter() {
  server::Router router;
  auto route = [](std::string method, std::string path) {
    server::Route r;
    r.method = std::move(method);
    r.path = std::move(path);
    r.handler = [](const HttpRequest&, HttpResponse&) {};
    return r;
  };
  // An empty method accepts any method, so "/" routes GET, POST and PUT alike.
  router.Add(route("", "/"));
  router.Add(route("POST", "/dsp_request"));
  router.Add(route("GET", "/win_notice"));
  router.Add(route("GET", "/loaderio-abc.txt"));
  return router;
}

TEST(Router, AnswersTable) {
  // A known path with another method gets 405 with an empty body. An unclean path gets 301 to its
  // cleaned form with the query kept. A trailing slash is dropped only when the path without it is
  // a route, so "/x//y/" keeps it and "/nothing/" is 404. Matching is case-sensitive.
  struct Case {
    std::string method, target;
    std::string routed_path;  // empty when the router answers itself
    int status;
    std::string location;
  } cases[] = {
      {"GET", "/", "/", 0, ""},
      {"POST", "/", "/", 0, ""},
      {"PUT", "/?a=1", "/", 0, ""},
      {"POST", "/dsp_request?dsp=x", "/dsp_request", 0, ""},
      {"GET", "/dsp_request", "", 405, ""},
      {"HEAD", "/win_notice", "", 405, ""},
      {"POST", "/dsp_request/", "", 301, "/dsp_request"},
      {"POST", "/dsp_request/?dsp=a&b=c", "", 301, "/dsp_request?dsp=a&b=c"},
      {"POST", "//dsp_request", "", 301, "/dsp_request"},
      {"GET", "/a/../win_notice?x", "", 301, "/win_notice?x"},
      {"GET", "/./win_notice", "", 301, "/win_notice"},
      {"GET", "/x//y/", "", 301, "/x/y/"},
      {"GET", "/index", "", 404, ""},
      {"GET", "/loaderio-ABC.txt", "", 404, ""},
      {"GET", "/loaderio-abc.txt", "/loaderio-abc.txt", 0, ""},
      {"GET", "/nothing/", "", 404, ""},
      {"GET", "/Win_notice", "", 404, ""},
  };
  auto router = TestRouter();
  for (const auto& c : cases) {
    auto match = router.Resolve(Request(c.method, c.target));
    std::string label = c.method + " " + c.target;
    if (!c.routed_path.empty()) {
      ASSERT_NE(match.route, nullptr) << label;
      EXPECT_EQ(match.route->path, c.routed_path) << label;
      continue;
    }
    ASSERT_TRUE(match.answer) << label;
    EXPECT_EQ(match.answer->status, c.status) << label;
    std::string location;
    // The Location header is found by exact name. When there is none, location stays empty, which
    // matches the cases that expect no redirect.
    for (const auto& h : match.answer->headers) {
      if (h.name == "Location") location = h.value;
    }
    EXPECT_EQ(location, c.location) << label;
    if (c.status == 405) {
      EXPECT_EQ(match.answer->body, "") << label;
    }
    if (c.status == 404) {
      EXPECT_EQ(match.answer->body, "404 page not found\n") << label;
    }
  }
}

TEST(Router, CleanPath) {
  std::pair<std::string, std::string> cases[] = {
      {"", "/"},      {"a", "/a"},     {"/a/b/", "/a/b/"}, {"//", "/"}, {"/../a", "/a"}, {"/a/./b/../c", "/a/c"},
      {"/a/..", "/"}, {"/a//", "/a/"},
  };
  // Cleaning adds a leading slash, collapses repeated slashes, resolves "." and "..", drops any
  // ".." that would climb above the root, and keeps a trailing slash, as "/a//" becoming "/a/"
  // shows.
  for (const auto& [in, want] : cases) EXPECT_EQ(server::CleanPath(in), want) << in;
}

// The router's quick check agrees with CleanPath on every path of up to six characters from "/", "." and "a".
TEST(Router, IsCleanPathAgreesWithCleanPath) {
  std::vector<std::string> paths{""};
  // Each round extends every path from the previous round by one of three characters. Lengths 0
  // through 6 give 1+3+9+27+81+243+729 = 1093 paths.
  for (size_t from = 0, length = 0; length < 6; ++length) {
    const size_t to = paths.size();
    for (size_t i = from; i < to; ++i) {
      for (char c : {'/', '.', 'a'}) paths.push_back(paths[i] + c);
    }
    from = to;
  }
  for (const auto& path : paths) EXPECT_EQ(server::IsCleanPath(path), server::CleanPath(path) == path) << path;
}

TEST(FixedRoutes, HomePageIsExactly113Bytes) {
  const std::string& page = server::HomePage();
  EXPECT_EQ(page.size(), 113u);
  EXPECT_EQ(page.substr(0, 7), "<html>\n");
  EXPECT_EQ(page.back(), '>');
}

TEST(FixedRoutes, SampleResponseIsOneJsonLineInMemberOrder) {
  const std::string& body = server::SampleBidResponse();
  EXPECT_EQ(body.find('\n'), std::string::npos);
  size_t last = 0;
  // Each member is searched from where the previous one was found, so the test checks their order
  // as well as their presence.
  for (const char* member :
       {"\"bidid\"", "\"cur\"", "\"ext\":{\"pixelurl\":\"\"}", "\"id\"", "\"seatbid\"", "\"impid\":\"1\"",
        "\"price\":12,", "\"nurl\"", "\"burl\"", "\"lurl\"", "\"adm\"", "\"adomain\"", "\"cid\":\"42\"",
        "\"crid\":\"154\"", "\"h\":250", "\"w\":300", "\"ext\":{\"btype\":1}", "\"seat\":\"abcd_Advertiser_66\""}) {
    size_t at = body.find(member, last);
    ASSERT_NE(at, std::string::npos) << member;
    last = at;
  }
  EXPECT_NE(body.find("&lossid=${AUCTION_LOSS}\""), std::string::npos);
  EXPECT_NE(body.find("<a href='"), std::string::npos);  // markup is written as it is, without \u escapes
}

TEST(Routes, TableOrderAndFixedAnswers) {
  settings::Settings config;
  config.server.loadtest_token = "0123456789abcdef0123456789abcdef";
  auto router = server::BuildRouter(config);
  auto match = router.Resolve(Request("GET", "/loaderio-0123456789abcdef0123456789abcdef.txt"));
  ASSERT_NE(match.route, nullptr);
  HttpResponse response;
  // The handler is called with an unrelated "/" request, which shows its body comes from the
  // configured token, not from the request path.
  match.route->handler(Request("GET", "/"), response);
  EXPECT_EQ(response.body, "loaderio-0123456789abcdef0123456789abcdef");
  EXPECT_EQ(router.routes().front().path, "/");
}

}  // namespace
