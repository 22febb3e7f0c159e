/*
 * Checks the request helpers on fixed inputs: parsing a query into a map of value lists, the
 * single-key reader that must agree with that map, header name canonicalization, cookie lookup
 * across several headers, and the details map built from a request's query, fixed fields and
 * headers.
 */
#include "server/endpoints/request_fields.h"

#include <gtest/gtest.h>

namespace {

using server::HttpRequest;

TEST(RequestFields, QueryDecoding) {
  // Each edge case appears once. "%20" and "+" decode to a space while "%2B" stays a plus. A
  // malformed escape or a ";" drops its whole pair. "flag" has no "=", and "&&=v" gives an empty
  // segment followed by a pair whose key is empty.
  auto q = server::ParseQuery("dsp=ex%20one&secret_key=a+b%2Bc&dsp=second&bad=%zz&semi=a;b&flag&&=v");
  EXPECT_EQ(server::FirstQueryValue(q, "dsp"), "ex one");
  // Repeated keys keep every value in order, and FirstQueryValue returns the first one.
  EXPECT_EQ(q["dsp"].size(), 2u);
  EXPECT_EQ(server::FirstQueryValue(q, "secret_key"), "a b+c");
  EXPECT_EQ(q.count("bad"), 0u);
  EXPECT_EQ(q.count("semi"), 0u);
  EXPECT_EQ(q.count("flag"), 1u);
  EXPECT_EQ(server::FirstQueryValue(q, ""), "v");
  EXPECT_EQ(server::FirstQueryValue(q, "missing"), "");
}

// QueryValue reads one key without the map, and must agree with the map on every query.
TEST(RequestFields, QueryValueAgreesWithTheMap) {
  const char* queries[] = {
      "dsp=ex%20one&secret_key=a+b%2Bc&dsp=second&bad=%zz&semi=a;b&flag&&=v",
      "dsp=%zz&dsp=good",         // a malformed value is skipped, not taken as empty
      "ds%70=encoded&dsp=plain",  // the key is compared decoded
      "dsp;x=a&dsp",              // ";" drops the pair; a key without "=" has the empty value
      "%zz=1&secret_key",
      "",
  };
  for (const char* query : queries) {
    auto map = server::ParseQuery(query);
    for (const char* key : {"dsp", "secret_key", "flag", "", "missing"}) {
      EXPECT_EQ(server::QueryValue(query, key), server::FirstQueryValue(map, key)) << query << " / " << key;
    }
  }
  EXPECT_EQ(server::QueryValue("dsp=%zz&dsp=good", "dsp"), "good");
  EXPECT_EQ(server::QueryValue("ds%70=encoded&dsp=plain", "dsp"), "encoded");
}

TEST(RequestFields, CanonicalHeaderNames) {
  std::pair<std::string, std::string> cases[] = {
      {"content-type", "Content-Type"},
      {"X-OPENRTB-VERSION", "X-Openrtb-Version"},
      {"dnt", "Dnt"},
      {"x--y", "X--Y"},
      {"bad name", "bad name"},
      {"a_b", "A_b"},
  };
  // Each hyphen-separated part gets its first letter upper-cased and the rest lower-cased. A name
  // containing a space comes back unchanged, and an underscore does not start a new part.
  for (const auto& [in, want] : cases) EXPECT_EQ(server::CanonicalHeaderName(in), want) << in;
}

TEST(RequestFields, FirstDmpCookieOverAllCookieHeaders) {
  HttpRequest r;
  // Cookie headers are searched in stored order whatever the case of their name, and the first
  // "dmp" wins with its surrounding quotes removed.
  r.headers = {{"cookie", "a=1; dmp=\"first\"; dmp=second"}, {"Cookie", "dmp=third"}};
  std::string value;
  ASSERT_TRUE(server::FindCookie(r, "dmp", value));
  EXPECT_EQ(value, "first");
  // Cookie names must match in full, so "dm" does not match "dmp".
  EXPECT_FALSE(server::FindCookie(r, "dm", value));
}

TEST(RequestFields, DetailsMapKeysAndHeaderOverrides) {
  HttpRequest r;
  r.method = "POST";
  r.target = "/dsp_request?dsp=Ex&secret_key=k%26y";
  server::SplitTarget(r);
  r.proto = "HTTP/2.0";
  r.host = "bidder.example:8080";
  r.remote_address = "[::1]:5000";
  r.headers = {{"x-openrtb-version", "2.5"}, {"accept", "a"}, {"Accept", "b"}, {"proto", "spoofed"}};
  // Query values land decoded under "dsp_name" and "key", and fixed fields become text entries.
  // Each header becomes a list under its canonical name, with repeated headers merged in arrival
  // order.
  auto d = server::getRequestDetails(r);
  EXPECT_EQ(d.Text("dsp_name"), "Ex");
  EXPECT_EQ(d.Text("key"), "k&y");
  EXPECT_EQ(d.Text("Method"), "POST");
  EXPECT_EQ(d.Text("URL"), "/dsp_request?dsp=Ex&secret_key=k%26y");
  EXPECT_EQ(d.Text("Host"), "bidder.example:8080");
  EXPECT_EQ(d.Text("RemoteAddr"), "[::1]:5000");
  EXPECT_EQ(d.List("X-Openrtb-Version"), std::vector<std::string>{"2.5"});
  EXPECT_EQ(d.List("Accept"), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(d.List("Proto"), std::vector<std::string>{"spoofed"});  // a header replaces the fixed entry
  EXPECT_EQ(d.Text("Proto"), "");
  EXPECT_FALSE(d.Has("cookie"));
}

}  // namespace
