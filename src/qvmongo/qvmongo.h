// The face of the MongoDB package: what the rest of the bidder uses of it, free of the C driver's headers
// (only this package and its tests see those). Start-up, and the request and response records of both OpenRTB
// versions.
//
//   qvmongo::Initialize(settings.mongo);                           // once, at start-up
//   std::optional<qvmongo::StoredRequest> stored = qvmongo::SaveRequest25(dsp_id, request);
//   if (!stored) { ... "Request not inserted in Mongodb" ... }
//   stored->BidId();                                                // the bid id of the answer
//   stored->SaveResponse(dsp_id, ad_id, answer_json);              // after the answer
//
// Every function may be called from any number of threads at once.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "openrtb/openrtb25/bid_request.h"
#include "openrtb/openrtb3/request.h"
#include "settings/settings.h"

namespace qvmongo {

// Sets the server, password, time limit and pool size of every later call (connection.h).
void Initialize(const settings::MongoSettings& settings);

// A request recorded in the request collection of its quarter hour: its bid id, and the record its response
// record is stored beside. Move-only.
class StoredRequest {
 public:
  StoredRequest(StoredRequest&&) noexcept;
  StoredRequest& operator=(StoredRequest&&) noexcept;
  ~StoredRequest();

  // The bid id: version tag, the digits of the response record's object id, "_" and the quarter-hour stamp.
  const std::string& BidId() const;
  // Records `response_json` (the answer map as JSON) as the response record of this request, made by exchange
  // `dsp_id` and naming `ad_id`, in the response collection of the request's quarter hour. False when it
  // could not be stored (already logged).
  bool SaveResponse(int64_t dsp_id, int64_t ad_id, std::string_view response_json) const;

  struct Saved;  // the version's saved request record (qvmongo.cc)

 private:
  explicit StoredRequest(std::unique_ptr<Saved> saved);
  friend std::optional<StoredRequest> SaveRequest25(int64_t dsp_id, const openrtb25::BidRequest& req);
  friend std::optional<StoredRequest> SaveRequest3(int64_t dsp_id, const openrtb3::Request& req);

  std::unique_ptr<Saved> saved_;
};

// Records `req` of exchange `dsp_id` (save25.h, save3.h); nothing when it could not be recorded (logged).
std::optional<StoredRequest> SaveRequest25(int64_t dsp_id, const openrtb25::BidRequest& req);
std::optional<StoredRequest> SaveRequest3(int64_t dsp_id, const openrtb3::Request& req);

// A fresh bid id with `version_tag` ("25" or "30") in the current quarter hour, for an answer that is not
// recorded.
std::string UnrecordedBidId(std::string_view version_tag);

}  // namespace qvmongo
