// Reading a number in decimal notation from a text, as the stores' text columns and the helpers need it.
#pragma once

#include <string_view>

namespace qvjson {

// Reads `text` as a 64-bit floating-point number in decimal notation: an optional sign, digits with an optional
// fraction (".5" and "5." count), and an optional exponent ("2e-3"). Returns false, leaving `out` alone, for
// anything else (blanks, hexadecimal, "inf", "nan", the empty text) and for a number too large for a finite
// double, so the value read is always finite.
bool ParseDecimal(std::string_view text, double& out);

}  // namespace qvjson
