// The bid request endpoint (POST /dsp_request): picks the OpenRTB version from "x-openrtb-version", reads a
// plain, gzip or Base64-armoured gzip body, decodes it, hands it to the version's pipeline and writes the one
// response map it gets back as JSON (gzipped on the compressed path), or 204 for an empty map.
#pragma once

#include <functional>
#include <optional>

#include "openrtb/openrtb25/bid_request.h"
#include "openrtb/openrtb3/request.h"
#include "qvad/response_array.h"
#include "qvrequest/request_details.h"
#include "server/http_types.h"
#include "settings/settings.h"

namespace server {

struct BidEndpoint {
  const settings::ServerSettings* config = nullptr;
  // The bid pipeline of each version: exactly one response map per validated request.
  std::function<qvad::ResponseArray(openrtb25::BidRequest&, qvrequest::RequestDetails&)> pipeline25;
  std::function<qvad::ResponseArray(openrtb3::Request&, qvrequest::RequestDetails&)> pipeline3;

  // Validate the request; a failing one gets {"nbr":2}, a passing one its pipeline's map.
  qvad::ResponseArray getAD25(openrtb25::BidRequest& request, qvrequest::RequestDetails& details) const;
  qvad::ResponseArray getAD3(openrtb3::Request& request, qvrequest::RequestDetails& details) const;

  void processRequest(const HttpRequest& request, HttpResponse& response) const;
  // Runs before the body is read: answers a version header that is neither absent, empty, "2.5" nor "3.0".
  std::optional<HttpResponse> CheckVersion(const HttpRequest& request) const;
};

// The no-bid body {"nbr":2}.
const std::string& NoBidBody();

}  // namespace server
