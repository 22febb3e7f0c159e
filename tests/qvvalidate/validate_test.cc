/*
 * Table-driven tests of request entry validation for OpenRTB 2.5 and 3.0. Each Check decodes its
 * JSON into that version's request type and runs ValidateRequest25 or ValidateRequest3. The test
 * expects no errors when the error text is empty, and otherwise exactly that one text. Where a
 * request fails several checks, the case names record which check is reported: a missing ID comes
 * before missing impressions, and several inventory sources come before bad impressions.
 */
#include "qvvalidate/validate.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "json/decode.h"

namespace {

enum class Version { k25, k3 };

// A request of one version and the text of the one error its entry test reports (empty: it passes).
struct Check {
  // Used as the gtest parameter name by the naming lambdas, so it must be a valid identifier and
  // unique within its suite.
  const char* name;
  Version version;
  std::string request;
  std::string error;
  // Makes gtest print the request JSON, not raw bytes, when a case fails.
  friend void PrintTo(const Check& c, std::ostream* os) { *os << c.request; }
};

template <typename Request>
Request Decoded(const std::string& json) {
  Request request;
  // A decode failure is recorded, but the default request is still returned and validated, so the
  // error comparison may fail as well.
  EXPECT_TRUE(qvjson::Decode(json, request).ok()) << json;
  return request;
}

// Keeps only the texts, so the comparison ignores any other fields of each Error.
std::vector<std::string> Texts(const qvvalidate::Errors& errors) {
  std::vector<std::string> texts;
  for (const qvvalidate::Error& error : errors) texts.emplace_back(error.text);
  return texts;
}

class EntryTest : public ::testing::TestWithParam<Check> {};

TEST_P(EntryTest, ReportsTheFirstFailingCheckAlone) {
  const Check& check = GetParam();
  qvvalidate::Errors errors = check.version == Version::k25
                                  ? qvvalidate::ValidateRequest25(Decoded<openrtb25::BidRequest>(check.request))
                                  : qvvalidate::ValidateRequest3(Decoded<openrtb3::Request>(check.request));
  std::vector<std::string> expected;
  // An empty error means the test expects no errors at all, not one empty text.
  if (!check.error.empty()) expected.push_back(check.error);
  EXPECT_EQ(Texts(errors), expected);
}

// In 2.5, banner with audio passes while banner with video is a format error. A video passes with
// a single "protocol" but fails with no protocol field. A later impression without an ID fails
// even when the first one is well formed.
INSTANTIATE_TEST_SUITE_P(
    OpenRtb25, EntryTest,
    ::testing::Values(
        Check{"Passes", Version::k25, R"({"id":"r","imp":[{"id":"1","banner":{}}],"site":{}})", ""},
        Check{"NoIdBeforeNoImpressions", Version::k25, R"({"id":""})", "openrtb: request ID missing"},
        Check{"NoImpressions", Version::k25, R"({"id":"r"})", "openrtb: request has no impressions"},
        Check{"EmptyImpressionList", Version::k25, R"({"id":"r","imp":[]})", "openrtb: request has no impressions"},
        Check{"SiteAndAppBeforeImpressions", Version::k25, R"({"id":"r","site":{},"app":{},"imp":[{}]})",
              "openrtb: request has multiple inventory sources"},
        Check{"BannerAndVideo", Version::k25, R"({"id":"r","imp":[{"id":"1","banner":{},"video":{}}]})",
              "openrtb: impression Format Error"},
        Check{"BannerAndAudio", Version::k25, R"({"id":"r","imp":[{"id":"1","banner":{},"audio":{}}]})", ""},
        Check{"VideoProtocolAlone", Version::k25,
              R"({"id":"r","imp":[{"id":"1","video":{"mimes":["video/mp4"],"protocol":2}}]})", ""},
        Check{"VideoWithoutProtocols", Version::k25, R"({"id":"r","imp":[{"id":"1","video":{"mimes":["video/mp4"]}}]})",
              "openrtb: impression Format Error"},
        Check{"LaterImpressionWithoutId", Version::k25, R"({"id":"r","imp":[{"id":"1"},{"banner":{}}]})",
              "openrtb: impression Format Error"}),
    [](const auto& p) { return std::string(p.param.name); });

// In 3.0, the standard "openrtb"/"request" wrapper is not unwrapped, so the top level has no ID.
// Site with dooh counts as one source, and a null placement in the spec still passes.
INSTANTIATE_TEST_SUITE_P(
    OpenRtb3, EntryTest,
    ::testing::Values(
        Check{"Passes", Version::k3, R"({"id":"r","item":[{"id":"1","spec":{}}],"context":{"app":{}}})", ""},
        Check{"StandardWrapper", Version::k3, R"({"openrtb":{"request":{"id":"r","item":[{"id":"1","spec":{}}]}}})",
              "openrtb: request ID missing"},
        Check{"NoIdBeforeNoItems", Version::k3, R"({"item":[]})", "openrtb: request ID missing"},
        Check{"NoItems", Version::k3, R"({"id":"r"})", "openrtb: request has no item object"},
        Check{"EmptyItemList", Version::k3, R"({"id":"r","item":[]})", "openrtb: request has no item object"},
        Check{"SiteAndAppBeforeItems", Version::k3, R"({"id":"r","item":[{}],"context":{"site":{},"app":{}}})",
              "openrtb: request has multiple inventory sources"},
        Check{"SiteAndDooh", Version::k3, R"({"id":"r","item":[{"id":"1","spec":{}}],"context":{"site":{},"dooh":{}}})",
              ""},
        Check{"ItemWithoutId", Version::k3, R"({"id":"r","item":[{"spec":{}}]})", "openrtb: impression Format Error"},
        Check{"LaterItemWithoutSpec", Version::k3, R"({"id":"r","item":[{"id":"1","spec":{}},{"id":"2"}]})",
              "openrtb: impression Format Error"},
        Check{"SpecWithoutPlacement", Version::k3, R"({"id":"r","item":[{"id":"1","spec":{"placement":null}}]})", ""}),
    [](const auto& p) { return std::string(p.param.name); });

}  // namespace
