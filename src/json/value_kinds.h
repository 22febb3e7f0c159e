// Compile-time kinds of member types, shared by decoding and encoding.
#pragma once

#include <map>
#include <optional>
#include <type_traits>
#include <vector>

#include "json/list.h"

namespace qvjson {

class Reader;
class Writer;

namespace kinds {

template <typename T>
inline constexpr bool kIsList = false;
template <typename T>
inline constexpr bool kIsList<List<T>> = true;

template <typename T>
inline constexpr bool kIsVector = false;
template <typename T, typename A>
inline constexpr bool kIsVector<std::vector<T, A>> = true;

template <typename T>
inline constexpr bool kIsOptional = false;
template <typename T>
inline constexpr bool kIsOptional<std::optional<T>> = true;

template <typename T>
inline constexpr bool kIsMap = false;
template <typename K, typename V, typename C, typename A>
inline constexpr bool kIsMap<std::map<K, V, C, A>> = true;

template <typename T>
inline constexpr bool kAlwaysFalse = false;

}  // namespace kinds

// A type with JSON functions of its own, found by argument-dependent lookup.
template <typename T>
concept CustomJson = requires(Reader& reader, Writer& writer, T& value, const T& const_value) {
  { JsonDecode(reader, value) } -> std::same_as<bool>;
  JsonEncode(writer, const_value);
  { JsonIsEmpty(const_value) } -> std::same_as<bool>;
};

}  // namespace qvjson
