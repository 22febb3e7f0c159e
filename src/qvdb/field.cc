/*
 * Converts one column value into each destination type, checking syntax and range, and reports a
 * failure as a reason string rather than an Error. The integer overloads share ParseInteger for
 * text and WholeDouble for doubles, and write their destination only after every check has passed.
 * The nullable overloads convert through the plain ones and add the Valid flag.
 */
#include "qvdb/field.h"

#include <charconv>
#include <cmath>

#include "json/decimal.h"
#include "qvlogger/text_form.h"

namespace qvdb {
namespace {

// Exactly an optional sign and decimal digits.
template <typename Int>
const char* ParseInteger(std::string_view text, Int& out) {
  // Drops one leading plus, since from_chars accepts only a minus; a second plus, as in "++1",
  // stays at the front and is rejected, as is an empty text.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty() || text.front() == '+') return kInvalidSyntax;
  Int value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Checked before the end position, so too many digits, such as "99999999999999999999" for int64,
  // report the range and not the syntax.
  if (ec == std::errc::result_out_of_range) return kOutOfRange;
  // Trailing characters fail the whole text: "12a" stops parsing at "a" and is invalid syntax.
  if (ec != std::errc() || end != text.data() + text.size()) return kInvalidSyntax;
  out = value;
  return nullptr;
}

// A whole double within the range of Int.
template <typename Int>
const char* WholeDouble(double value, Int& out) {
  // NaN, infinities and fractions such as 2.5 are syntax failures, not range failures.
  if (!std::isfinite(value) || std::trunc(value) != value) return kInvalidSyntax;
  constexpr double kTwo63 = 9223372036854775808.0;  // exact as a double, unlike INT64_MAX
  if constexpr (std::is_signed_v<Int>) {
    // INT64_MAX converts to 2^63 as a double, so the bound is 2^63 itself with an exclusive upper
    // end: 9223372036854775808.0 is out of range for int64.
    if (value < -kTwo63 || value >= kTwo63) return kOutOfRange;
  } else {
    // 2 * 2^63 is 2^64, also exact; 1e19 fits uint64 here but is out of range at the signed check
    // above.
    if (value < 0 || value >= 2 * kTwo63) return kOutOfRange;
  }
  out = static_cast<Int>(value);
  return nullptr;
}

}  // namespace

const char* StoreField(const Field& field, std::string& dest) {
  switch (field.kind) {
    case Field::Kind::kNull:
      dest.clear();
      break;
    case Field::Kind::kText:
      dest.assign(field.text);
      break;
    case Field::Kind::kInt:
      dest = std::to_string(field.int_value);
      break;
    case Field::Kind::kUint:
      dest = std::to_string(field.uint_value);
      break;
    case Field::Kind::kDouble:
      dest.clear();
      qvlogger::AppendDouble(dest, field.double_value);
      break;
  }
  return nullptr;
}

const char* StoreField(const Field& field, int64_t& dest) {
  switch (field.kind) {
    case Field::Kind::kNull:
      dest = 0;
      return nullptr;
    case Field::Kind::kText:
      return ParseInteger(field.text, dest);
    case Field::Kind::kInt:
      dest = field.int_value;
      return nullptr;
    case Field::Kind::kUint:
      // A uint64 of 2^63 or more, such as 9223372036854775808, has no int64 form.
      if (!std::in_range<int64_t>(field.uint_value)) return kOutOfRange;
      dest = static_cast<int64_t>(field.uint_value);
      return nullptr;
    case Field::Kind::kDouble:
      return WholeDouble(field.double_value, dest);
  }
  return kInvalidSyntax;
}

const char* StoreField(const Field& field, uint64_t& dest) {
  switch (field.kind) {
    case Field::Kind::kNull:
      dest = 0;
      return nullptr;
    case Field::Kind::kText:
      // A minus is reported as out of range before from_chars, which for an unsigned type would
      // call "-5" invalid syntax.
      if (!field.text.empty() && field.text.front() == '-') return kOutOfRange;
      return ParseInteger(field.text, dest);
    case Field::Kind::kInt:
      if (field.int_value < 0) return kOutOfRange;
      dest = static_cast<uint64_t>(field.int_value);
      return nullptr;
    case Field::Kind::kUint:
      dest = field.uint_value;
      return nullptr;
    case Field::Kind::kDouble:
      return WholeDouble(field.double_value, dest);
  }
  return kInvalidSyntax;
}

const char* StoreField(const Field& field, double& dest) {
  switch (field.kind) {
    case Field::Kind::kNull:
      dest = 0;
      return nullptr;
    case Field::Kind::kText:
      return qvjson::ParseDecimal(field.text, dest) ? nullptr : kInvalidSyntax;
    case Field::Kind::kInt:
      dest = static_cast<double>(field.int_value);
      return nullptr;
    case Field::Kind::kUint:
      dest = static_cast<double>(field.uint_value);
      return nullptr;
    case Field::Kind::kDouble:
      dest = field.double_value;
      return nullptr;
  }
  return kInvalidSyntax;
}

const char* StoreField(const Field& field, NullString& dest) {
  if (field.kind == Field::Kind::kNull) {
    dest.String.clear();
    dest.Valid = false;
    return nullptr;
  }
  StoreField(field, dest.String);
  dest.Valid = true;
  return nullptr;
}

const char* StoreField(const Field& field, NullInt64& dest) {
  if (field.kind == Field::Kind::kNull) {
    dest = NullInt64{};
    return nullptr;
  }
  // Converting into a local first leaves dest unchanged when the value does not fit, such as the
  // text "abc".
  int64_t value = 0;
  if (const char* failure = StoreField(field, value)) return failure;
  dest = NullInt64{value, true};
  return nullptr;
}

}  // namespace qvdb
