// The request values the site rules compare, read once per pass from the pass's site and put in the form the
// rules compare them in.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "openrtb/openrtb25/inventory.h"
#include "openrtb/openrtb3/inventory.h"

namespace qvsite_target {

struct SiteView {
  bool present = false;    // no site: the text and list rules are false, the flags read 0
  std::string domain;      // lower-cased, as every text below
  bool publisher = false;  // no publisher: the publisher-domain rule is false
  std::string publisher_domain;
  std::vector<std::string> cat;  // each item lower-cased, unquoted and trimmed, in the request's order
  std::vector<std::string> pagecat;
  std::vector<std::string> sectioncat;
  std::string page;
  std::string ref;
  int64_t amp = 0;
  int64_t mobile = 0;
};

// The 3.0 site when given, else the 2.5 site; neither gives a view that is not present.
SiteView ReadSite(const openrtb3::Site* site, const openrtb25::Site* site25);

}  // namespace qvsite_target
