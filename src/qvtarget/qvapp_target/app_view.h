// The request values the app rules compare, read once per pass from the pass's app.
#pragma once

#include <string>
#include <vector>

#include "openrtb/openrtb25/inventory.h"
#include "openrtb/openrtb3/inventory.h"

namespace qvapp_target {

struct AppView {
  bool present = false;          // no app: every rule is false
  bool publisher = false;        // no publisher: the publisher-domain rule is false
  std::string publisher_domain;  // lower-cased
  std::vector<std::string> cat;  // each item lower-cased, unquoted and trimmed, in the request's order
  std::string bundle;            // as sent, as the two below
  std::string storeurl;
  std::string ver;
};

// The 3.0 app when given, else the 2.5 app; neither gives a view that is not present.
AppView ReadApp(const openrtb3::App* app, const openrtb25::App* app25);

}  // namespace qvapp_target
