// The request's block lists as the block-list rules compare them, read once per pass.
#pragma once

#include <string>
#include <vector>

#include "openrtb/openrtb25/bid_request.h"
#include "openrtb/openrtb3/context.h"

namespace qvrestrict_target {

struct RestrictView {
  // Each item lower-cased, unquoted and trimmed, in the request's order.
  std::vector<std::string> bcat;
  std::vector<std::string> badv;
  std::vector<std::string> bapp;
};

// Each list from the 3.0 restrictions when given and the list there is not empty, else from the 2.5 record.
RestrictView ReadRestrictions(const openrtb3::Restrictions* restrictions,
                              const openrtb25::Restrictions* restrictions25);

}  // namespace qvrestrict_target
