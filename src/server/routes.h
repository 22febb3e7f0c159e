// The route table of the bidder, registered in the order the router tries them.
#pragma once

#include "server/endpoints/bid_endpoint.h"
#include "server/http/router.h"
#include "settings/settings.h"

namespace server {

// `config` and `bids` must outlive the router. Without a bid endpoint, "/dsp_request" is not served.
Router BuildRouter(const settings::Settings& config, const BidEndpoint* bids = nullptr);

}  // namespace server
