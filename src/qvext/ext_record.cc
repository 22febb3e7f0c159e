#include "qvext/ext_record.h"

#include <cstddef>
#include <utility>

#include "json/decode.h"
#include "json/reader.h"

namespace qvext {
namespace {

template <typename T>
inline constexpr bool kIsOptionalRecord = false;
template <qvjson::Record R>
inline constexpr bool kIsOptionalRecord<std::optional<R>> = true;

template <qvjson::Record R>
bool DecodeLenient(std::string_view json, R& out);

// One member's value, given as its exact JSON bytes. Null leaves the member as it was; a value of another type
// empties it.
template <typename V>
void DecodeMember(std::string_view json, V& member) {
  if (json == "null") return;
  if constexpr (qvjson::Record<V> || kIsOptionalRecord<V>) {
    if constexpr (kIsOptionalRecord<V>) {
      typename V::value_type record{};
      if (DecodeLenient(json, record)) {
        member = std::move(record);
      } else {
        member.reset();
      }
    } else {
      V record{};
      DecodeLenient(json, record);
      member = std::move(record);
    }
  } else {
    V fresh{};
    member = qvjson::Decode(json, fresh).ok() ? std::move(fresh) : V{};
  }
}

// False when `json` is not an object; then `out` is left empty.
template <qvjson::Record R>
bool DecodeLenient(std::string_view json, R& out) {
  qvjson::Reader reader(json);
  reader.SkipWhitespace();
  const bool read = reader.ReadObject([&](std::string_view key) {
    // The field named exactly by the key, else the first named by it without regard to case.
    int exact = -1;
    int folded = -1;
    int index = 0;
    qvjson::ForEachField(out, [&](const qvjson::FieldInfo& field, auto&) {
      if (exact < 0 && field.key == key) exact = index;
      if (folded < 0 && qvjson::EqualFoldKey(key, field.key)) folded = index;
      ++index;
    });
    const int chosen = exact >= 0 ? exact : folded;
    std::string_view value;
    if (!reader.SkipValue(&value)) return false;
    index = 0;
    qvjson::ForEachField(out, [&](const qvjson::FieldInfo&, auto& member) {
      if (index++ == chosen) DecodeMember(value, member);
    });
    return true;
  });
  if (!read) out = R{};
  return read;
}

}  // namespace

Ext DecodeExt(std::string_view json) {
  Ext ext;
  DecodeLenient(json, ext);
  return ext;
}

}  // namespace qvext
