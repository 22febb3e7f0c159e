/*
 * Reads a content context sent as a JSON integer or as a quoted integer, and writes it back as a
 * plain integer.
 */
#include "openrtb/openrtb25/number_or_string.h"

#include <limits>
#include <string_view>

#include "json/reader.h"
#include "json/writer.h"

namespace openrtb25 {

bool JsonDecode(qvjson::Reader& reader, NumberOrString& value) {
  std::string_view bytes;
  if (!reader.SkipValue(&bytes)) return false;
  std::string_view number = bytes;
  // Strips one pair of quotes: "\"42\"" becomes 42. The two-character "" is not stripped, so it
  // fails as a non-integer.
  if (bytes.size() > 2 && bytes.front() == '"' && bytes.back() == '"') number = bytes.substr(1, bytes.size() - 2);
  int64_t parsed = value;
  // Any int64 value is accepted. On failure, value keeps the integer it held before.
  if (!qvjson::ReadIntDocument(number, parsed, std::numeric_limits<int64_t>::min(),
                               std::numeric_limits<int64_t>::max())) {
    return reader.Fail(qvjson::DecodeStatus::kTypeMismatch);
  }
  value = parsed;
  return true;
}

void JsonEncode(qvjson::Writer& writer, const NumberOrString& value) { writer.Int(value); }

}  // namespace openrtb25
