// The two OpenRTB versions as the event store tests see them: their requests, record builders and savers.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "json/decode.h"
#include "qvmongo/save25.h"
#include "qvmongo/save3.h"
#include "qvmongo/testdata.h"

namespace qvmongo_testing {

// Puts the OpenRTB 2.5 request type, record builder and savers under fixed names, so a test
// templated on the version calls the same members for either version.
struct Version25 {
  using Request = openrtb25::BidRequest;
  using Response = qvmongo::SerializeResponseData25;
  static constexpr std::string_view kTag = "25";
  // The file under tests/qvmongo/testdata that RichRequest decodes for this version.
  static constexpr const char* kRichRequest = "rich_request25.json";

  // Passes the arguments unchanged to the 2.5 builder, including `kept` by reference.
  static const bson_t* Build(const Request& req, int64_t dsp_id, qvmongo::KeptRequest& kept) {
    return qvmongo::BuildRequestRecord25(req, dsp_id, kept);
  }
  static qvmongo::SavedRequest Save(int64_t dsp_id, const Request& req) {
    return qvmongo::MongoSaveRequest25(dsp_id, req);
  }
  // Templated on the output type, so whichever response form the caller holds goes straight
  // through to the 2.5 saver.
  template <typename Output>
  static bool SaveResponse(std::string_view id, const qvmongo::ObjectId& objid, int64_t dsp_id, int64_t ad_id,
                           const qvmongo::KeptRequest& reqData, const Output& output) {
    return qvmongo::MongoSaveResponse25(id, objid, dsp_id, ad_id, reqData, output);
  }
};

// Has the same members as Version25, bound to the OpenRTB 3.0 request and to the builder and
// savers without a version suffix.
struct Version30 {
  using Request = openrtb3::Request;
  using Response = qvmongo::SerializeResponseData;
  static constexpr std::string_view kTag = "30";
  static constexpr const char* kRichRequest = "rich_request3.json";

  static const bson_t* Build(const Request& req, int64_t dsp_id, qvmongo::KeptRequest& kept) {
    return qvmongo::BuildRequestRecord(req, dsp_id, kept);
  }
  static qvmongo::SavedRequest Save(int64_t dsp_id, const Request& req) {
    return qvmongo::MongoSaveRequest(dsp_id, req);
  }
  template <typename Output>
  static bool SaveResponse(std::string_view id, const qvmongo::ObjectId& objid, int64_t dsp_id, int64_t ad_id,
                           const qvmongo::KeptRequest& reqData, const Output& output) {
    return qvmongo::MongoSaveResponse(id, objid, dsp_id, ad_id, reqData, output);
  }
};

// A failed decode is recorded as a non-fatal failure that shows the JSON, and the request is
// returned anyway, so the caller's test keeps running.
template <typename Version>
typename Version::Request DecodeRequest(const std::string& json) {
  typename Version::Request request;
  EXPECT_TRUE(qvjson::Decode(json, request).ok()) << json;
  return request;
}

// Decodes the version's own rich request file, for example rich_request3.json for Version30.
template <typename Version>
typename Version::Request RichRequest() {
  return DecodeRequest<Version>(ReadTestData(Version::kRichRequest));
}

}  // namespace qvmongo_testing
