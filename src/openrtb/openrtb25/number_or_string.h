// NumberOrString: the content "context" of a bid request, an integer that exchanges send either as a JSON number
// or as a JSON text holding one.
//
// Decoding: a value longer than two characters that begins and ends with a double quote has the characters
// between the quotes read as a JSON integer; any other value is read as a JSON integer itself. So 7 and "7"
// give 7, while "", "abc", 5.5 and "5.5" fail the decode. Encoding writes a JSON integer.
#pragma once

#include <cstdint>

namespace qvjson {
class Reader;
class Writer;
}  // namespace qvjson

namespace openrtb25 {

class NumberOrString {
 public:
  constexpr NumberOrString(int64_t value = 0) : value_(value) {}  // NOLINT: used like the integer it holds
  constexpr operator int64_t() const { return value_; }           // NOLINT

 private:
  int64_t value_;
};

bool JsonDecode(qvjson::Reader& reader, NumberOrString& value);
void JsonEncode(qvjson::Writer& writer, const NumberOrString& value);
inline bool JsonIsEmpty(const NumberOrString& value) { return value == 0; }

}  // namespace openrtb25
