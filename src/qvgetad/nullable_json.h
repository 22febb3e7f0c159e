// Cache JSON form of the database's nullable column values: {"String":"..","Valid":true} and
// {"Int64":12,"Valid":true}, the member names those records have. Found by argument-dependent lookup from the
// record encoder and decoder (json/value_kinds.h).
#pragma once

#include <string_view>

#include "json/decode.h"
#include "json/encode.h"
#include "json/reader.h"
#include "json/writer.h"
#include "qvdb/values.h"

namespace qvdb {

inline bool JsonIsEmpty(const NullString& value) { return !value.Valid && value.String.empty(); }
inline bool JsonIsEmpty(const NullInt64& value) { return !value.Valid && value.Int64 == 0; }

inline void JsonEncode(qvjson::Writer& writer, const NullString& value) {
  writer.BeginObject();
  writer.PlainKey("String");
  writer.String(value.String);
  writer.PlainKey("Valid");
  writer.Bool(value.Valid);
  writer.EndObject();
}

inline void JsonEncode(qvjson::Writer& writer, const NullInt64& value) {
  writer.BeginObject();
  writer.PlainKey("Int64");
  writer.Int(value.Int64);
  writer.PlainKey("Valid");
  writer.Bool(value.Valid);
  writer.EndObject();
}

namespace detail {

// Members match without regard to case and unknown ones are skipped, as for every record.
template <typename Value>
bool DecodeNullable(qvjson::Reader& reader, std::string_view value_key, Value& value, bool& valid) {
  return reader.ReadObject([&](std::string_view key) {
    if (qvjson::EqualFoldKey(key, value_key)) return qvjson::DecodeValue(reader, value);
    if (qvjson::EqualFoldKey(key, "Valid")) return qvjson::DecodeValue(reader, valid);
    return reader.SkipValue();
  });
}

}  // namespace detail

inline bool JsonDecode(qvjson::Reader& reader, NullString& value) {
  return detail::DecodeNullable(reader, "String", value.String, value.Valid);
}

inline bool JsonDecode(qvjson::Reader& reader, NullInt64& value) {
  return detail::DecodeNullable(reader, "Int64", value.Int64, value.Valid);
}

}  // namespace qvdb
