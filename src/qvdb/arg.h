// Bound arguments: the values that fill the "?" placeholders of a statement. Every value from outside the
// system reaches MySQL this way, never inside the statement text.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "qvdb/values.h"

namespace qvdb {

// A view of one argument. It does not own a text it was given: the text must outlive the call it is passed to
// (arguments are built at the call, so this holds for temporaries too).
class Arg {
 public:
  enum class Kind : unsigned char { kNull, kInt, kUint, kDouble, kText };

  Arg(std::nullptr_t) {}  // NOLINT: SQL NULL
  template <std::signed_integral T>
  Arg(T value) : kind_(Kind::kInt), int_(value) {}  // NOLINT
  template <std::unsigned_integral T>
  requires(!std::same_as<T, bool>) Arg(T value) : kind_(Kind::kUint), uint_(value) {}  // NOLINT
  Arg(bool value) : kind_(Kind::kInt), int_(value ? 1 : 0) {}                          // NOLINT
  template <std::floating_point T>
  Arg(T value) : kind_(Kind::kDouble), double_(static_cast<double>(value)) {}  // NOLINT
  Arg(std::string_view value) : kind_(Kind::kText), text_(value) {}            // NOLINT
  Arg(const std::string& value) : kind_(Kind::kText), text_(value) {}          // NOLINT
  // A null pointer binds NULL.
  Arg(const char* value) : kind_(value ? Kind::kText : Kind::kNull), text_(value ? value : "") {}        // NOLINT
  Arg(const NullString& value) : kind_(value.Valid ? Kind::kText : Kind::kNull), text_(value.String) {}  // NOLINT
  Arg(const NullInt64& value) : kind_(value.Valid ? Kind::kInt : Kind::kNull), int_(value.Int64) {}      // NOLINT

  Kind kind() const { return kind_; }
  // Storage of the value, for binding: the client library reads it while the statement executes.
  const int64_t* int_value() const { return &int_; }
  const uint64_t* uint_value() const { return &uint_; }
  const double* double_value() const { return &double_; }
  std::string_view text() const { return text_; }

 private:
  Kind kind_ = Kind::kNull;
  int64_t int_ = 0;
  uint64_t uint_ = 0;
  double double_ = 0;
  std::string_view text_;
};

}  // namespace qvdb
