/*
 * Reads a decimal from text, with 0 when it cannot be read.
 */
#include "qvextrafunc/number.h"

#include "json/decimal.h"

namespace qvextrafunc {

double StringToFloat(std::string_view text) {
  double value = 0;
  return qvjson::ParseDecimal(text, value) ? value : 0;
}

}  // namespace qvextrafunc
