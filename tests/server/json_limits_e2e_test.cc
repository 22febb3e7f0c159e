// Bid request bodies at the edges of what the bidder reads, through the built server against the local stores and
// the demo data, over both protocols: a small gzip body that inflates to millions of values and bodies one value
// past the value limit, or with one text a byte past the text limit, are unusable bodies (400 {"nbr":2}), bodies
// right at the limits get their bid; raw control characters inside a text are not JSON; what follows the
// request's JSON value is not read.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "json/decode.h"
#include "openrtb/openrtb25/bid_request.h"
#include "openrtb/openrtb25/response.h"
#include "server/endpoints/gzip_body.h"
#include "settings/settings.h"
#include "support/answer25.h"
#include "support/demo_data.h"
#include "support/server_process.h"

namespace {

using support::Answer25;
using testsupport::ReadSample;
using namespace std::string_literals;

constexpr char kTarget[] = "/dsp_request?dsp=demo-exchange&secret_key=demo-secret";
constexpr const char* kProtocols[] = {"--http1.1", "--http2"};
constexpr char kNoBid[] = "{\"nbr\":2}\n";

// The demo banner request (a desktop in the USA, which campaign 111 bids on) whose viewer carries one data
// element of `segments` empty segments.
std::string WithSegments(size_t segments) {
  std::string request = ReadSample("banner_request_25.json");
  const std::string viewer = R"("buyeruid":"viewer-demo-1")";
  std::string data = viewer + R"(,"data":[{"id":"d1","segment":[)";
  data.reserve(data.size() + segments * 3 + 8);
  for (size_t i = 0; i < segments; ++i) data += i ? ",{}" : "{}";
  data += "]}]";
  const size_t at = request.find(viewer);
  EXPECT_NE(at, std::string::npos);
  return request.replace(at, viewer.size(), data);
}

// The values a request text holds, as the bidder counts them: the least limit it decodes within.
size_t ValuesIn(const std::string& text) {
  for (size_t limit = 1; limit < 1'000; ++limit) {
    openrtb25::BidRequest request;
    if (qvjson::Decode(text, request, {.max_values = limit}).ok()) return limit;
  }
  ADD_FAILURE() << "more values than expected: " << text;
  return 0;
}

class JsonLimitsE2eTest : public testsupport::DemoServerTest {
 protected:
  // The curl argument that posts `bytes` from a file of the server's workspace (bodies too long for a command line).
  std::string BodyFile(const std::string& name, const std::string& bytes) {
    const std::string path = server_.workspace() + "/" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return "@" + path;
  }
};

TEST_F(JsonLimitsE2eTest, ValueAndTextLimitsAndStrictTextsOverBothProtocols) {
  const size_t limit = settings::ServerSettings{}.max_json_values;
  const size_t around = ValuesIn(WithSegments(0));  // the request and its data element, without segments
  const std::string at_limit = WithSegments(limit - around);
  const std::string over_limit = WithSegments(limit - around + 1);
  const std::string many = WithSegments(2'500'000);
  const std::string many_gz = server::GzipCompress(many);
  ASSERT_LT(many_gz.size(), 8'000u);  // a few kilobytes on the wire
  ASSERT_GT(many.size(), 7'000'000u);
  ASSERT_LT(many.size(), settings::ServerSettings{}.max_inflated_bytes);  // within every other limit

  const std::string plain = ReadSample("banner_request_25.json");
  const size_t text_limit = settings::ServerSettings{}.max_json_text_bytes;
  auto with_buyeruid = [&](size_t bytes) {
    const std::string viewer = R"("buyeruid":"viewer-demo-1")";
    std::string request = plain;
    return request.replace(request.find(viewer), viewer.size(), R"("buyeruid":")" + std::string(bytes, 'v') + '"');
  };
  const size_t id_end = plain.find(R"(demo-request-1")") + std::string("demo-request-1").size();
  auto with_byte_in_id = [&](char byte) { return std::string(plain).insert(id_end, 1, byte); };
  const std::string gzip = "Content-Encoding: gzip";
  struct Row {
    std::string what, body;
    std::string header;  // one more request header, or ""
    const char* cid;     // of the bid; nullptr: the unusable-body answer
  } rows[] = {
      {"2.5 million segments in a small gzip body", many_gz, gzip, nullptr},
      {"one value over the limit", over_limit, "", nullptr},
      {"one value over the limit, gzip", server::GzipCompress(over_limit), gzip, nullptr},
      {"values at the limit", at_limit, "", "111"},
      {"values at the limit, gzip", server::GzipCompress(at_limit), gzip, "111"},
      {"a buyeruid one byte over the text limit", with_buyeruid(text_limit + 1), "", nullptr},
      {"a buyeruid one byte over the text limit, gzip", server::GzipCompress(with_buyeruid(text_limit + 1)), gzip,
       nullptr},
      {"a buyeruid at the text limit", with_buyeruid(text_limit), "", "111"},
      {"a skipped member's text over the text limit",
       R"({"zzz":")" + std::string(text_limit + 1, 'v') + R"(","id":"x"})", "", nullptr},
      {"raw NUL in a text", with_byte_in_id('\0'), "", nullptr},
      {"raw U+001F in a text", with_byte_in_id('\x1f'), "", nullptr},
      {"raw line feed in a text", with_byte_in_id('\n'), "", nullptr},
      {"raw NUL in a skipped member's text", "{\"zzz\":\"a\0b\",\"id\":\"x\"}"s, "", nullptr},
      {"bytes after the request", plain + " {\"id\":\"second\"} \0 ]]"s, "", "111"},
  };
  for (const char* protocol : kProtocols) {
    for (const Row& row : rows) {
      const std::string what = std::string(protocol) + " " + row.what;
      std::vector<std::string> curl = {"--data-binary", BodyFile("body", row.body)};
      if (!row.header.empty()) curl.insert(curl.end(), {"-H", row.header, "--compressed"});
      auto r = server_.Curl(protocol, "POST", kTarget, curl);
      if (row.cid == nullptr) {
        EXPECT_EQ(r.status, 400) << what;
        EXPECT_EQ(r.body, kNoBid) << what;
        continue;
      }
      EXPECT_EQ(r.status, 200) << what;
      Answer25 answer;
      ASSERT_TRUE(qvjson::Decode(r.body, answer).ok()) << what << ": " << r.body.substr(0, 300);
      ASSERT_EQ(answer.SeatBid.size(), 1u) << what << ": " << r.body.substr(0, 300);
      ASSERT_EQ(answer.SeatBid[0].Bid.size(), 1u) << what << ": " << r.body.substr(0, 300);
      EXPECT_EQ(answer.SeatBid[0].Bid[0].CampaignID, row.cid) << what;
    }
  }
}

// A buyer id becomes the bid's cookie id, written into its URLs, only up to the 255 bytes the cookie-sync table
// holds: a longer one, up to the text limit, still gets the bid, with a fresh cookie id of 36 hex digits.
TEST_F(JsonLimitsE2eTest, OnlyABuyerIdThatFitsTheCookieSyncTableBecomesTheCookieId) {
  const std::string plain = ReadSample("banner_request_25.json");
  const size_t sizes[] = {255, 256, settings::ServerSettings{}.max_json_text_bytes};
  for (const char* protocol : kProtocols) {
    for (const size_t bytes : sizes) {
      const std::string what = std::string(protocol) + " a buyeruid of " + std::to_string(bytes) + " bytes";
      const std::string buyeruid(bytes, 'v');
      const std::string body = testsupport::With(plain, "viewer-demo-1", buyeruid);
      auto r = server_.Curl(protocol, "POST", kTarget, {"--data-binary", BodyFile("body", body)});
      ASSERT_EQ(r.status, 200) << what;
      Answer25 answer;
      ASSERT_TRUE(qvjson::Decode(r.body, answer).ok()) << what;
      ASSERT_EQ(answer.SeatBid.size(), 1u) << what;
      ASSERT_EQ(answer.SeatBid[0].Bid.size(), 1u) << what;
      const std::string& adm = answer.SeatBid[0].Bid[0].AdMarkup;
      const size_t at = adm.find("cookieid=");
      ASSERT_NE(at, std::string::npos) << what;
      const std::string cookieid = adm.substr(at + 9, adm.find_first_of("&<", at) - at - 9);
      if (bytes <= 255) {
        EXPECT_EQ(cookieid, buyeruid) << what;
      } else {
        EXPECT_EQ(cookieid.size(), 36u) << what;
        EXPECT_EQ(cookieid.find_first_not_of("0123456789abcdef"), std::string::npos) << what << ": " << cookieid;
      }
    }
  }
}

}  // namespace
