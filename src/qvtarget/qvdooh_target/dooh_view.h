// The request values the out-of-home rules compare, read once per pass from the request's 3.0 DOOH object.
#pragma once

#include <string>
#include <vector>

#include "openrtb/openrtb3/inventory.h"

namespace qvdooh_target {

struct DoohView {
  std::string id;                    // as sent
  bool publisher = false;            // no publisher: the category rule is false
  std::vector<std::string> pub_cat;  // each item lower-cased, unquoted and trimmed, in the request's order
};

DoohView ReadDooh(const openrtb3::Dooh& dooh);

}  // namespace qvdooh_target
