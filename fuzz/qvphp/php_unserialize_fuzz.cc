// Fuzz target: any input read as PHP-serialized text must not crash or read past its end, a failure must leave
// no value, and a value that reads must write back (in the canonical form below) to a text that reads back to
// the very same text: write(read(write(x))) == write(x).
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "qvphp/unserialize.h"

namespace {

void Write(const qvphp::Value& value, std::string& out) {
  using Kind = qvphp::Value::Kind;
  switch (value.kind) {
    case Kind::kNull:
      out += "N;";
      return;
    case Kind::kBool:
      out += value.boolean ? "b:1;" : "b:0;";
      return;
    case Kind::kInt:
      out += "i:" + std::to_string(value.integer) + ";";
      return;
    case Kind::kFloat: {
      if (std::isnan(value.number)) {
        out += "d:NAN;";
      } else if (std::isinf(value.number)) {
        out += value.number > 0 ? "d:INF;" : "d:-INF;";
      } else {
        char digits[40];
        std::snprintf(digits, sizeof digits, "d:%.17g;", value.number);
        out += digits;
      }
      return;
    }
    case Kind::kString:
      out += "s:" + std::to_string(value.text.size()) + ":\"" + value.text + "\";";
      return;
    case Kind::kArray:
      out += "a:" + std::to_string(value.members.size()) + ":{";
      for (const qvphp::Member& member : value.members) {
        // Keys are kept as text: written back as strings.
        out += "s:" + std::to_string(member.key.size()) + ":\"" + member.key + "\";";
        Write(member.value, out);
      }
      out += "}";
      return;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A copy of exactly `size` bytes, so that a read past the end is caught by the address sanitizer.
  std::vector<char> bytes(data, data + size);
  qvphp::Result first = qvphp::Unserialize(std::string_view(bytes.data(), bytes.size()));
  if (!first.ok()) {
    if (!first.value.IsNull() || !first.value.members.empty()) std::abort();
    return 0;
  }
  std::string once;
  Write(first.value, once);
  qvphp::Result second = qvphp::Unserialize(once);
  if (!second.ok()) std::abort();
  std::string twice;
  Write(second.value, twice);
  if (once != twice) std::abort();
  return 0;
}
