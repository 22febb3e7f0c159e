// Ordering of operating-system versions.
#pragma once

#include <string_view>

namespace qvdevice_target {

// <0, 0 or >0 as version `a` is below, equal to or above version `b`. Two dotted numbers (digits, optionally
// followed by "." and digits, any number of times) compare component by component, a missing component
// counting as 0: "14.4.2" is above "10" and below "15", "10" equals "10.0". When either text is not a dotted
// number, both are read as decimal numbers instead, a text that is not one reading as 0.
int CompareVersions(std::string_view a, std::string_view b);

}  // namespace qvdevice_target
