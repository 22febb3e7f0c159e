// Reader of the PHP serialize format, as the ad server stores a banner's parameters.
//
// Reads null (N;), booleans (b:0; b:1;), integers (i:-12;), floats (d:0.5; d:1.0E+25; d:INF; d:NAN;),
// strings (s:<byte length>:"<bytes>";) and arrays (a:<count>:{<key><value>...}) with integer or string keys,
// nested up to kMaxDepth arrays. A string's bytes are taken by its byte length, never by looking for the closing
// quote, so they may hold any byte, quotes and ";" included. Objects, references and custom classes are not
// read. Input that is truncated, malformed or out of range is an error; nothing is read past the end of the
// text. As PHP's own reader, bytes after the first complete value are not looked at.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qvphp {

inline constexpr int kMaxDepth = 32;

struct Member;

// One unserialized value; the member of its kind holds it, the others stay empty.
struct Value {
  enum class Kind { kNull, kBool, kInt, kFloat, kString, kArray };

  Kind kind = Kind::kNull;
  bool boolean = false;
  int64_t integer = 0;
  double number = 0;
  std::string text;
  std::vector<Member> members;  // an array's entries, in serialized order

  // The value under `key` in an array (an integer key as its decimal text); the later one when a key repeats.
  // nullptr when there is none, or when this is not an array.
  const Value* Find(std::string_view key) const;

  bool IsNull() const { return kind == Kind::kNull; }
};

struct Member {
  std::string key;  // an integer key in decimal
  Value value;
};

struct Result {
  Value value;
  std::string error;  // empty on success; otherwise what failed and at which byte offset

  bool ok() const { return error.empty(); }
};

Result Unserialize(std::string_view text);

}  // namespace qvphp
