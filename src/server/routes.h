// The route table of the bidder, registered in the order the router tries them.
#pragma once

#include "server/router.h"
#include "settings/settings.h"

namespace server {

// `config` must outlive the router.
Router BuildRouter(const settings::Settings& config);

}  // namespace server
