// The route table of the bidder, registered in the order the router tries them.
#pragma once

#include "server/endpoints/bid_endpoint.h"
#include "server/endpoints/tracking_endpoints.h"
#include "server/http/router.h"
#include "settings/settings.h"

namespace server {

// `config`, `bids` and `tracking` must outlive the router. Without a bid endpoint, "/dsp_request" is not
// served; without tracking endpoints, neither are the tracking routes.
Router BuildRouter(const settings::Settings& config, const BidEndpoint* bids = nullptr,
                   const TrackingEndpoints* tracking = nullptr);

}  // namespace server
