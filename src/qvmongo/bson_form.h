// The stored BSON form of declared records (json/fields.h), derived from their field lists like the JSON form.
//
// Two kinds of records:
// - Model records (the OpenRTB models and every record without the marker below): every member is written, in
//   declaration order, under its member name in lower case ("RegionFIPS104" as "regionfips104"), not under
//   its JSON key. An embedded record is a nested document under its own member name.
// - Stored documents, records that declare `static constexpr bool kStoredDocument = true;`: members under their
//   declared keys ("_id", "requestId"), and, as in JSON, an empty member that is not kAlways is left out. A
//   SplicedElements member, declared kEmbedded, holds elements built once (BuiltElements) that stand, as they
//   were built, directly in the document, as an embedded record's members stand in its JSON object.
//
// Values: integers as 32-bit integers when the value fits, else as 64-bit ones (a kInt64 member always as
// 64-bit); a ZeroAs{n} member that is 0 as n, as in JSON; bool; double; std::string and std::string_view as
// UTF-8 strings; RawJson as binary data of subtype 0 holding the JSON bytes (no bytes when absent); List and
// std::vector as arrays (empty when absent); std::optional as null when absent; records as sub-documents;
// std::map with text keys as a sub-document; std::reference_wrapper as what it refers to; a class that converts
// to int64_t (NumberOrString) as that integer; a type with its own `bool BsonAppend(bson_t*, std::string_view
// key, const T&)`, found by argument-dependent lookup, by that function.
//
// Every function returns false when the document would grow beyond what BSON can hold; it is then unusable.
#pragma once

#include <bson/bson.h>

#include <algorithm>
#include <concepts>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include "json/encode.h"
#include "json/fields.h"
#include "json/list.h"
#include "json/raw_json.h"
#include "json/value_kinds.h"

namespace qvmongo {

template <typename R>
concept StoredDocument = qvjson::Record<R> && requires {
  requires R::kStoredDocument;
};

template <typename T>
concept CustomBson = requires(bson_t* doc, std::string_view key, const T& value) {
  { BsonAppend(doc, key, value) } -> std::same_as<bool>;
};

template <typename T>
bool AppendBsonValue(bson_t* doc, std::string_view key, const T& value, bool int64 = false);

// A view of the elements of a built document, spliced into the documents that embed it.
struct SplicedElements {
  const uint8_t* data = nullptr;  // a whole BSON document; null: no elements
  uint32_t length = 0;
};

// The elements of a document built once, kept to be spliced into later documents as they stand (no second
// encoding). Copyable and movable like a string; empty until set.
class BuiltElements {
 public:
  BuiltElements() = default;
  // Keeps a copy of the bytes of `document`.
  explicit BuiltElements(const bson_t& document)
      : bytes_(reinterpret_cast<const char*>(bson_get_data(&document)), document.len) {}

  SplicedElements Spliced() const {
    return {reinterpret_cast<const uint8_t*>(bytes_.data()), static_cast<uint32_t>(bytes_.size())};
  }

 private:
  std::string bytes_;
};

// Appends the members of `record` to `doc`.
template <qvjson::Record R>
bool AppendBsonFields(bson_t* doc, const R& record);

namespace bson_detail {

template <typename T>
inline constexpr bool kIsReference = false;
template <typename T>
inline constexpr bool kIsReference<std::reference_wrapper<T>> = true;

inline int KeyLength(std::string_view key) { return static_cast<int>(key.size()); }

inline bool AppendInteger(bson_t* doc, std::string_view key, int64_t value, bool int64) {
  if (!int64 && value >= std::numeric_limits<int32_t>::min() && value <= std::numeric_limits<int32_t>::max()) {
    return bson_append_int32(doc, key.data(), KeyLength(key), static_cast<int32_t>(value));
  }
  return bson_append_int64(doc, key.data(), KeyLength(key), value);
}

inline bool AppendText(bson_t* doc, std::string_view key, std::string_view text) {
  return bson_append_utf8(doc, key.data(), KeyLength(key), text.data() ? text.data() : "",
                          static_cast<int>(text.size()));
}

template <typename List>
bool AppendArray(bson_t* doc, std::string_view key, const List& items, bool int64) {
  bson_t array;
  if (!bson_append_array_begin(doc, key.data(), KeyLength(key), &array)) return false;
  bool ok = true;
  uint32_t index = 0;
  for (const auto& item : items) {
    char digits[16];
    const char* index_key;
    size_t length = bson_uint32_to_string(index++, &index_key, digits, sizeof digits);
    ok = AppendBsonValue(&array, std::string_view(index_key, length), item, int64) && ok;
  }
  return bson_append_array_end(doc, &array) && ok;
}

inline bool AppendSpliced(bson_t* doc, const SplicedElements& elements) {
  if (elements.data == nullptr) return true;
  bson_t spliced;
  if (!bson_init_static(&spliced, elements.data, elements.length)) return false;
  return bson_concat(doc, &spliced);
}

template <typename Fill>
bool AppendSubDocument(bson_t* doc, std::string_view key, Fill&& fill) {
  bson_t child;
  if (!bson_append_document_begin(doc, key.data(), KeyLength(key), &child)) return false;
  bool ok = fill(&child);
  return bson_append_document_end(doc, &child) && ok;
}

// Model records write members under their names in lower case; the longest member name fits this buffer
// (checked for every record at compile time).
inline constexpr size_t kMaxNameLength = 63;

class LowerCaseKey {
 public:
  explicit LowerCaseKey(std::string_view name) : length_(name.size()) {
    for (size_t i = 0; i < length_; ++i) {
      char c = name[i];
      text_[i] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
  }
  std::string_view view() const { return std::string_view(text_, length_); }

 private:
  char text_[kMaxNameLength];
  size_t length_;
};

template <typename R>
consteval size_t LongestName() {
  size_t longest = 0;
  std::apply([&](const auto&... field) { ((longest = std::max(longest, field.name.size())), ...); },
             qvjson::kFields<R>);
  return longest;
}

}  // namespace bson_detail

template <typename T>
bool AppendBsonValue(bson_t* doc, std::string_view key, const T& value, bool int64) {
  using namespace bson_detail;
  if constexpr (std::is_same_v<T, qvjson::RawJson>) {
    return bson_append_binary(doc, key.data(), KeyLength(key), BSON_SUBTYPE_BINARY,
                              reinterpret_cast<const uint8_t*>(value.bytes.data()),
                              static_cast<uint32_t>(value.bytes.size()));
  } else if constexpr (CustomBson<T>) {
    return BsonAppend(doc, key, value);
  } else if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, std::string_view>) {
    return AppendText(doc, key, value);
  } else if constexpr (std::is_same_v<T, bool>) {
    return bson_append_bool(doc, key.data(), KeyLength(key), value);
  } else if constexpr (std::is_integral_v<T>) {
    static_assert(std::is_signed_v<T> || sizeof(T) < sizeof(int64_t), "unsigned 64-bit members are not stored");
    return AppendInteger(doc, key, static_cast<int64_t>(value), int64);
  } else if constexpr (std::is_floating_point_v<T>) {
    return bson_append_double(doc, key.data(), KeyLength(key), static_cast<double>(value));
  } else if constexpr (qvjson::kinds::kIsList<T> || qvjson::kinds::kIsVector<T>) {
    return AppendArray(doc, key, value, int64);
  } else if constexpr (qvjson::kinds::kIsOptional<T>) {
    if (!value) return bson_append_null(doc, key.data(), KeyLength(key));
    return AppendBsonValue(doc, key, *value, int64);
  } else if constexpr (kIsReference<T>) {
    return AppendBsonValue(doc, key, value.get(), int64);
  } else if constexpr (qvjson::kinds::kIsMap<T>) {
    static_assert(std::is_same_v<typename T::key_type, std::string>, "stored maps have text keys");
    return AppendSubDocument(doc, key, [&](bson_t* child) {
      bool ok = true;
      for (const auto& [item_key, item] : value) ok = AppendBsonValue(child, item_key, item, int64) && ok;
      return ok;
    });
  } else if constexpr (qvjson::Record<T>) {
    return AppendSubDocument(doc, key, [&](bson_t* child) { return AppendBsonFields(child, value); });
  } else if constexpr (std::is_class_v<T> && std::is_convertible_v<const T&, int64_t>) {
    return AppendInteger(doc, key, static_cast<int64_t>(value), int64);
  } else {
    static_assert(qvjson::kinds::kAlwaysFalse<T>, "no stored form for this member type");
    return false;
  }
}

template <qvjson::Record R>
bool AppendBsonFields(bson_t* doc, const R& record) {
  bool ok = true;
  if constexpr (StoredDocument<R>) {
    qvjson::ForEachField(record, [&](const qvjson::FieldInfo& field, const auto& member) {
      if constexpr (std::is_same_v<std::remove_cvref_t<decltype(member)>, SplicedElements>) {
        ok = field.embedded() && bson_detail::AppendSpliced(doc, member) && ok;
      } else {
        if (!field.always() && qvjson::IsEmptyValue(member)) return;
        ok = AppendBsonValue(doc, field.key, member, field.int64()) && ok;
      }
    });
  } else {
    static_assert(bson_detail::LongestName<R>() <= bson_detail::kMaxNameLength, "member name too long");
    qvjson::ForEachField(record, [&](const qvjson::FieldInfo& field, const auto& member) {
      bson_detail::LowerCaseKey key(field.name);
      if constexpr (std::is_integral_v<std::remove_cvref_t<decltype(member)>>) {
        if (field.zero_as != 0 && member == 0) {
          ok = bson_detail::AppendInteger(doc, key.view(), field.zero_as, field.int64()) && ok;
          return;
        }
      }
      ok = AppendBsonValue(doc, key.view(), member, field.int64()) && ok;
    });
  }
  return ok;
}

}  // namespace qvmongo
