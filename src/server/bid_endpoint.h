// The bid request endpoint (POST /dsp_request): picks the OpenRTB version from "x-openrtb-version", reads a
// plain, gzip or Base64-armoured gzip body, decodes it, hands it to the version's pipeline and writes the one
// response map it gets back as JSON (gzipped on the compressed path), or 204 for an empty map.
#pragma once

#include <functional>
#include <optional>

#include "openrtb/openrtb25/bid_request.h"
#include "qvad/response_array.h"
#include "qvrequest/request_details.h"
#include "server/http_types.h"
#include "settings/settings.h"

namespace server {

struct BidEndpoint {
  const settings::ServerSettings* config = nullptr;
  // Validate and run the pipeline of each version; each returns exactly one response map.
  std::function<qvad::ResponseArray(openrtb25::BidRequest&, qvrequest::RequestDetails&)> getAD25;

  void processRequest(const HttpRequest& request, HttpResponse& response) const;
  // Runs before the body is read: answers a version header that is neither absent, empty, "2.5" nor "3.0".
  std::optional<HttpResponse> CheckVersion(const HttpRequest& request) const;
};

// The no-bid body {"nbr":2}.
const std::string& NoBidBody();

}  // namespace server
