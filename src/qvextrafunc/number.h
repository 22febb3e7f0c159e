// Reading numbers from text, as prices, bit rates and version numbers arrive in stored and request texts.
#pragma once

#include <string_view>

#include "json/decimal.h"

namespace qvextrafunc {

// The decimal reader of json/decimal.h, which the stores use too.
using qvjson::ParseDecimal;

// `ParseDecimal`, giving 0 for every text that does not read. No error is reported.
double StringToFloat(std::string_view text);

}  // namespace qvextrafunc
