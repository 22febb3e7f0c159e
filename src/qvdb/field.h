// One column value of a result row and its conversion into the destination types a caller scans into.
#pragma once

#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "json/decimal.h"
#include "qvdb/values.h"

namespace qvdb {

// A column value as the client library delivered it. Statements without arguments return every value as text
// (the server's text form: DATETIME as "2021-03-09 07:00:00", DECIMAL as "12.50"); prepared statements return
// integers and floating-point numbers as numbers and everything else as text, in the same text form.
struct Field {
  enum class Kind : unsigned char { kNull, kText, kInt, kUint, kDouble };
  Kind kind = Kind::kNull;
  std::string_view text;
  int64_t int_value = 0;
  uint64_t uint_value = 0;
  double double_value = 0;
};

// Failure reasons of a conversion.
inline constexpr const char kInvalidSyntax[] = "invalid syntax";
inline constexpr const char kOutOfRange[] = "value out of range";

// StoreField(field, dest) stores a column value into a destination and returns nullptr, or returns the reason
// the value does not fit and leaves `dest` as it was. A NULL stores zero or the empty text (a Null* destination
// becomes not Valid) and always fits: one NULL column never stops the columns after it from being read.
//   text: any value; numbers in their decimal text form.
//   integer: an integer in range, a text that is exactly a decimal integer, a whole floating-point number.
//   double: any number; a text in decimal notation (qvjson::ParseDecimal).
const char* StoreField(const Field& field, std::string& dest);
const char* StoreField(const Field& field, int64_t& dest);
const char* StoreField(const Field& field, uint64_t& dest);
const char* StoreField(const Field& field, double& dest);
const char* StoreField(const Field& field, NullString& dest);
const char* StoreField(const Field& field, NullInt64& dest);
inline const char* StoreField(const Field&, Skip&) { return nullptr; }

// Narrower integer destinations go through the 64-bit conversion and a range check.
template <std::integral T>
requires(!std::same_as<T, int64_t> && !std::same_as<T, uint64_t> && !std::same_as<T, bool>) const
    char* StoreField(const Field& field, T& dest) {
  using Wide = std::conditional_t<std::is_signed_v<T>, int64_t, uint64_t>;
  Wide wide = 0;
  if (const char* failure = StoreField(field, wide)) return failure;
  if (!std::in_range<T>(wide)) return kOutOfRange;
  dest = static_cast<T>(wide);
  return nullptr;
}

// Name of a destination type in conversion errors.
template <typename T>
constexpr const char* DestinationName() {
  if constexpr (std::same_as<T, std::string>)
    return "string";
  else if constexpr (std::same_as<T, double>)
    return "float64";
  else if constexpr (std::same_as<T, NullString>)
    return "NullString";
  else if constexpr (std::same_as<T, NullInt64>)
    return "NullInt64";
  else if constexpr (std::signed_integral<T>)
    return "signed integer";
  else if constexpr (std::unsigned_integral<T>)
    return "unsigned integer";
  else
    return "destination";
}

}  // namespace qvdb
