// Encoding declared records (fields.h) and the other member types as JSON, by the writer's rules (writer.h).
//
// Record members are written in declaration order under their JSON keys, the members of an embedded record in
// line. A member that is empty is left out unless it is declared kAlways. Empty means: 0, false, an empty text,
// an absent or empty list, vector or map, an absent optional (a present optional is written even when 0), an
// absent raw member. A record held by value is never empty. An empty member that is always written appears as
// 0, false, "", null (absent list, optional or raw member) or [] / {} (present empty list, vector or map).
// A ZeroAs{n} member that is 0 is written as n. Map keys are written in sorted order of their text.
#pragma once

#include <algorithm>
#include <charconv>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "json/fields.h"
#include "json/raw_json.h"
#include "json/status.h"
#include "json/value_kinds.h"
#include "json/writer.h"

namespace qvjson {

template <typename T>
void EncodeValue(Writer& writer, const T& value);

// Appends the JSON of `value` to `out`. On failure `out` is left as it was.
template <typename T>
EncodeStatus Encode(const T& value, std::string& out) {
  size_t original_size = out.size();
  Writer writer(out);
  EncodeValue(writer, value);
  if (!writer.ok()) out.resize(original_size);
  return writer.status();
}

template <typename T>
bool IsEmptyValue(const T& value) {
  if constexpr (std::is_same_v<T, RawJson>) {
    return value.empty();
  } else if constexpr (CustomJson<T>) {
    return JsonIsEmpty(value);
  } else if constexpr (std::is_same_v<T, std::string>) {
    return value.empty();
  } else if constexpr (std::is_arithmetic_v<T>) {
    return value == 0;
  } else if constexpr (kinds::kIsList<T> || kinds::kIsVector<T> || kinds::kIsMap<T>) {
    return value.empty();
  } else if constexpr (kinds::kIsOptional<T>) {
    using Inner = typename T::value_type;
    if constexpr (kinds::kIsList<Inner> || kinds::kIsVector<Inner> || kinds::kIsMap<Inner>) {
      return !value || value->empty();
    } else {
      return !value.has_value();
    }
  } else {
    return false;
  }
}

namespace detail {

template <typename R>
void EncodeMembers(Writer& writer, const R& record);

template <typename R, size_t I>
void EncodeField(Writer& writer, const R& record) {
  constexpr const auto& field = std::get<I>(kFields<R>);
  using F = std::remove_cvref_t<decltype(field)>;
  const auto& value = record.*F::kMember;
  if constexpr (field.embedded()) {
    EncodeMembers(writer, value);
  } else if constexpr (field.zero_as != 0) {
    writer.PlainKey(field.key);
    writer.Int(value == 0 ? field.zero_as : static_cast<int64_t>(value));
  } else {
    if constexpr (!field.always()) {
      if (IsEmptyValue(value)) return;
    }
    writer.PlainKey(field.key);
    EncodeValue(writer, value);
  }
}

template <typename R>
void EncodeMembers(Writer& writer, const R& record) {
  [&]<size_t... I>(std::index_sequence<I...>) { (EncodeField<R, I>(writer, record), ...); }
  (std::make_index_sequence<kFieldCount<R>>{});
}

template <typename Map>
void EncodeMap(Writer& writer, const Map& map) {
  writer.BeginObject();
  if constexpr (std::is_same_v<typename Map::key_type, std::string>) {
    for (const auto& [key, item] : map) {  // std::map orders text keys byte by byte already
      writer.Key(key);
      EncodeValue(writer, item);
    }
  } else {
    // Integer keys are written as their decimal text, and sorted as text.
    std::vector<std::pair<std::string, const typename Map::mapped_type*>> entries;
    entries.reserve(map.size());
    for (const auto& [key, item] : map) {
      char digits[24];
      auto [end, ec] = std::to_chars(digits, digits + sizeof digits, key);
      (void)ec;
      entries.emplace_back(std::string(digits, end), &item);
    }
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [key, item] : entries) {
      writer.Key(key);
      EncodeValue(writer, *item);
    }
  }
  writer.EndObject();
}

}  // namespace detail

template <typename T>
void EncodeValue(Writer& writer, const T& value) {
  if constexpr (std::is_same_v<T, RawJson>) {
    if (value.empty()) {
      writer.Null();
    } else {
      writer.Raw(value.bytes);
    }
  } else if constexpr (CustomJson<T>) {
    JsonEncode(writer, value);
  } else if constexpr (std::is_same_v<T, std::string>) {
    writer.String(value);
  } else if constexpr (std::is_same_v<T, bool>) {
    writer.Bool(value);
  } else if constexpr (std::is_integral_v<T>) {
    writer.Int(static_cast<int64_t>(value));
  } else if constexpr (std::is_floating_point_v<T>) {
    writer.Double(static_cast<double>(value));
  } else if constexpr (kinds::kIsList<T>) {
    if (value.absent()) {
      writer.Null();
      return;
    }
    writer.BeginArray();
    for (const auto& item : value) EncodeValue(writer, item);
    writer.EndArray();
  } else if constexpr (kinds::kIsVector<T>) {
    writer.BeginArray();
    for (const auto& item : value) EncodeValue(writer, item);
    writer.EndArray();
  } else if constexpr (kinds::kIsOptional<T>) {
    if (value) {
      EncodeValue(writer, *value);
    } else {
      writer.Null();
    }
  } else if constexpr (kinds::kIsMap<T>) {
    detail::EncodeMap(writer, value);
  } else if constexpr (Record<T>) {
    writer.BeginObject();
    detail::EncodeMembers(writer, value);
    writer.EndObject();
  } else {
    static_assert(kinds::kAlwaysFalse<T>, "no JSON form for this member type");
  }
}

}  // namespace qvjson
