// Destination types for columns that may hold NULL, and the destination that drops a column.
#pragma once

#include <cstdint>
#include <string>

namespace qvdb {

// A text column that may be NULL: `Valid` false stands for NULL, and `String` is then empty.
struct NullString {
  std::string String;
  bool Valid = false;
  bool operator==(const NullString&) const = default;
};

// An integer column that may be NULL: `Valid` false stands for NULL, and `Int64` is then 0.
struct NullInt64 {
  int64_t Int64 = 0;
  bool Valid = false;
  bool operator==(const NullInt64&) const = default;
};

// Scanning into a Skip reads nothing: for result columns that a record has no field for.
struct Skip {};

}  // namespace qvdb
