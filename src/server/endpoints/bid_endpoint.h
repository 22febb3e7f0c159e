// The bid request endpoint (POST /dsp_request): picks the OpenRTB version from "x-openrtb-version", reads a
// plain, gzip or Base64-armoured gzip body, decodes it, hands it to the version's pipeline and writes the one
// response map it gets back as JSON (gzipped on the compressed path), or 204 for an empty map. What the pipeline
// leaves to follow the answer goes with it (HttpResponse::after_written) to the background executor. A request
// with more impressions (2.5) or items (3.0) than the server takes is answered as an unusable body.
#pragma once

#include <functional>
#include <optional>

#include "openrtb/openrtb25/bid_request.h"
#include "openrtb/openrtb3/request.h"
#include "qvad/after_answer.h"
#include "qvad/background.h"
#include "qvad/response_array.h"
#include "qvrequest/request_details.h"
#include "server/http/http_types.h"
#include "settings/settings.h"

namespace server {

struct BidEndpoint {
  const settings::ServerSettings* config = nullptr;
  // Runs what follows each answer; must outlive every request.
  qvad::BackgroundExecutor* background = nullptr;
  // The bid pipeline of each version: exactly one response map per validated request, and the work that
  // follows it left in the AfterAnswer.
  using Pipeline25 =
      std::function<qvad::ResponseArray(openrtb25::BidRequest&, qvrequest::RequestDetails&, qvad::AfterAnswer&)>;
  using Pipeline3 =
      std::function<qvad::ResponseArray(openrtb3::Request&, qvrequest::RequestDetails&, qvad::AfterAnswer&)>;
  Pipeline25 pipeline25;
  Pipeline3 pipeline3;

  // Validate the request; a failing one gets {"nbr":2}, a passing one its pipeline's map.
  qvad::ResponseArray getAD25(openrtb25::BidRequest& request, qvrequest::RequestDetails& details,
                              qvad::AfterAnswer& after) const;
  qvad::ResponseArray getAD3(openrtb3::Request& request, qvrequest::RequestDetails& details,
                             qvad::AfterAnswer& after) const;

  void processRequest(const HttpRequest& request, HttpResponse& response) const;
  // Runs before the body is read: answers a version header that is neither absent, empty, "2.5" nor "3.0".
  std::optional<HttpResponse> CheckVersion(const HttpRequest& request) const;

 private:
  void HandOff(qvad::AfterAnswer after, HttpResponse& response) const;
};

// The no-bid body {"nbr":2}.
const std::string& NoBidBody();

}  // namespace server
