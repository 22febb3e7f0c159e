// Decoding JSON into declared records (fields.h) and the other member types.
//
// Rules: only the first JSON value of the text is read, and what follows it is never looked at. Object keys
// match a field's JSON key exactly or, failing that, without regard to letter case (the first such field in
// declaration order). Members without a field are skipped, but syntax-checked. Any value that does not fit its
// member fails the whole decode: a text for a number, a fraction, exponent or out-of-range number for an integer,
// a quoted number for an integer, an object for a list, a text for a record. A JSON null leaves every member,
// a raw one included, as it was (so `"ext": null` is no extension). Of two members with the same key the later wins;
// a record given twice is decoded into the same record (the members of both, later ones winning), a list given
// twice holds the elements of the later one only. After an object is decoded, fields declared ZeroAs{n} that
// are 0 become n. Nesting deeper than the limits' depth fails, and so does a text with more values than they
// allow, at the first value past the limit and before anything is decoded.
//
// On failure the target holds whatever was decoded before it; decode into a fresh value and drop it.
#pragma once

#include <array>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "json/fields.h"
#include "json/raw_json.h"
#include "json/reader.h"
#include "json/status.h"
#include "json/value_kinds.h"

namespace qvjson {

template <typename T>
bool DecodeValue(Reader& reader, T& value);

// Decodes the first JSON value of `json` into `out`. A first value of null gives DecodeStatus::kNull and leaves
// `out` untouched.
// Whether `json` holds more values than `limits` allow, found by passing over its first value without building
// anything. Only a text of at least twice as many bytes as the limit can (a value takes at least two bytes, its
// separator included), so shorter texts, every usual request among them, are not scanned at all.
inline bool HoldsTooManyValues(std::string_view json, const DecodeLimits& limits, DecodeResult& result) {
  if (json.size() / 2 < limits.max_values) return false;
  Reader scan(json, limits);
  scan.SkipWhitespace();
  if (scan.AtEnd() || (scan.CountValue() && scan.SkipValue())) return false;
  result = scan.result();
  return result.status == DecodeStatus::kTooManyValues;
}

template <typename T>
DecodeResult Decode(std::string_view json, T& out, DecodeLimits limits = {}) {
  // A text of a great many tiny values is refused for the cost of a scan, not of the records made before the
  // limit; any other fault is left to the decode, which tells it as it meets it.
  if (DecodeResult too_many; HoldsTooManyValues(json, limits, too_many)) return too_many;
  Reader reader(json, limits);
  reader.SkipWhitespace();
  if (reader.AtEnd()) return DecodeResult{DecodeStatus::kEmpty, reader.offset()};
  if (!reader.CountValue()) return reader.result();
  if (reader.Peek() == 'n') {
    if (!reader.ReadNull()) return reader.result();
    return DecodeResult{DecodeStatus::kNull, 0};
  }
  if (!DecodeValue(reader, out)) return reader.result();
  return DecodeResult{};
}

namespace detail {

// The first eight bytes of a key as one word (zero-padded), laid out as a little-endian load of the input's
// bytes gives it: most keys are compared by length and this word alone.
static_assert(std::endian::native == std::endian::little, "key words are compared as little-endian loads");
constexpr uint64_t KeyPrefix(std::string_view key) {
  uint64_t prefix = 0;
  for (size_t i = 0; i < key.size() && i < 8; ++i) {
    prefix |= static_cast<uint64_t>(static_cast<unsigned char>(key[i])) << (8 * i);
  }
  return prefix;
}

template <typename R>
struct DecodeEntry {
  std::string_view key;
  bool (*decode)(Reader&, R&) = nullptr;
  uint64_t prefix = 0;
  uint64_t prefix_mask = 0;  // the bytes of the prefix word that the key fills

  constexpr DecodeEntry() = default;
  constexpr DecodeEntry(std::string_view k, bool (*d)(Reader&, R&))
      : key(k),
        decode(d),
        prefix(KeyPrefix(k)),
        prefix_mask(k.size() >= 8 ? ~uint64_t{0} : (uint64_t{1} << (8 * k.size())) - 1) {}

  bool Matches(std::string_view input, uint64_t input_prefix) const {
    return key.size() == input.size() && prefix == input_prefix &&
           (input.size() <= 8 || std::memcmp(key.data() + 8, input.data() + 8, input.size() - 8) == 0);
  }
  // `quoted` starts with the opening quote of an input key; `word` holds its next eight bytes.
  bool MatchesInPlace(std::string_view quoted, uint64_t word) const {
    return (word & prefix_mask) == prefix && quoted.size() > key.size() + 1 && quoted[key.size() + 1] == '"' &&
           (key.size() <= 8 || std::memcmp(key.data() + 8, quoted.data() + 9, key.size() - 8) == 0);
  }
};

template <typename R>
constexpr auto BuildDecodeTable();

// Every JSON key of R with the function that decodes its member; the keys of embedded records stand in line.
template <typename R>
inline constexpr auto kDecodeTable = BuildDecodeTable<R>();

template <typename R, size_t I>
using FieldType = std::remove_cvref_t<decltype(std::get<I>(kFields<R>))>;

template <typename R, auto Member>
bool DecodeMember(Reader& reader, R& record) {
  return DecodeValue(reader, record.*Member);
}

template <typename R, auto Member, size_t K>
bool DecodeEmbeddedMember(Reader& reader, R& record) {
  auto& embedded = record.*Member;
  return kDecodeTable<std::remove_cvref_t<decltype(embedded)>>[K].decode(reader, embedded);
}

template <typename R, size_t I>
constexpr size_t KeyCount() {
  constexpr const auto& field = std::get<I>(kFields<R>);
  if constexpr (field.embedded()) {
    return kDecodeTable<typename FieldType<R, I>::Value>.size();
  } else {
    return 1;
  }
}

template <typename R>
constexpr size_t KeyCount() {
  return []<size_t... I>(std::index_sequence<I...>) { return (KeyCount<R, I>() + ... + 0); }
  (std::make_index_sequence<kFieldCount<R>>{});
}

template <typename R, size_t I, size_t N>
constexpr void AddEntries(std::array<DecodeEntry<R>, N>& table, size_t& n) {
  constexpr const auto& field = std::get<I>(kFields<R>);
  using F = FieldType<R, I>;
  if constexpr (field.embedded()) {
    using Embedded = typename F::Value;
    constexpr const auto& inner = kDecodeTable<Embedded>;
    [&]<size_t... K>(std::index_sequence<K...>) {
      ((table[n++] = DecodeEntry<R>{inner[K].key, &DecodeEmbeddedMember<R, F::kMember, K>}), ...);
    }
    (std::make_index_sequence<inner.size()>{});
  } else {
    table[n++] = DecodeEntry<R>{field.key, &DecodeMember<R, F::kMember>};
  }
}

template <typename R>
constexpr auto BuildDecodeTable() {
  std::array<DecodeEntry<R>, KeyCount<R>()> table{};
  size_t n = 0;
  [&]<size_t... I>(std::index_sequence<I...>) { (AddEntries<R, I>(table, n), ...); }
  (std::make_index_sequence<kFieldCount<R>>{});
  for (size_t i = 0; i < table.size(); ++i) {
    for (size_t j = i + 1; j < table.size(); ++j) {
      if (table[i].key == table[j].key) throw "two fields of one record share a JSON key";
    }
  }
  return table;
}

// Index of the entry for `key`, or -1. Members mostly arrive in declaration order, so the exact search starts
// after the previous match (`hint`).
template <typename R>
int FindEntry(std::string_view key, size_t& hint) {
  constexpr const auto& table = kDecodeTable<R>;
  constexpr size_t n = table.size();
  uint64_t prefix = KeyPrefix(key);
  for (size_t i = hint; i < n; ++i) {
    if (table[i].Matches(key, prefix)) return static_cast<int>(i);
  }
  for (size_t i = 0; i < hint && i < n; ++i) {
    if (table[i].Matches(key, prefix)) return static_cast<int>(i);
  }
  for (size_t i = 0; i < n; ++i) {
    if (EqualFoldKey(key, table[i].key)) return static_cast<int>(i);
  }
  return -1;
}

// Recognises the key at the reader (at its opening quote) when it is spelled exactly like a model key, without
// reading it first, and consumes it with its colon. Returns the entry's index, or -1 with nothing consumed.
template <typename R>
int MatchKeyInPlace(Reader& reader, size_t hint) {
  constexpr const auto& table = kDecodeTable<R>;
  constexpr size_t n = table.size();
  std::string_view quoted = reader.Rest();
  if (quoted.size() < 9) return -1;
  uint64_t word;
  std::memcpy(&word, quoted.data() + 1, sizeof word);
  for (size_t i = hint; i < n; ++i) {
    if (table[i].MatchesInPlace(quoted, word))
      return reader.AcceptKey(table[i].key.size() + 2) ? static_cast<int>(i) : -2;
  }
  for (size_t i = 0; i < hint && i < n; ++i) {
    if (table[i].MatchesInPlace(quoted, word))
      return reader.AcceptKey(table[i].key.size() + 2) ? static_cast<int>(i) : -2;
  }
  return -1;
}

template <typename R>
void ApplyZeroDefaults(R& record);

template <typename R, size_t I>
void ApplyZeroDefault(R& record) {
  constexpr const auto& field = std::get<I>(kFields<R>);
  using F = FieldType<R, I>;
  if constexpr (field.embedded()) {
    ApplyZeroDefaults(record.*F::kMember);
  } else if constexpr (field.zero_as != 0) {
    static_assert(std::is_integral_v<typename F::Value>, "ZeroAs applies to integer members");
    auto& value = record.*F::kMember;
    if (value == 0) value = static_cast<typename F::Value>(field.zero_as);
  }
}

template <typename R>
void ApplyZeroDefaults(R& record) {
  [&]<size_t... I>(std::index_sequence<I...>) { (ApplyZeroDefault<R, I>(record), ...); }
  (std::make_index_sequence<kFieldCount<R>>{});
}

template <typename R>
bool DecodeRecord(Reader& reader, R& record) {
  size_t hint = 0;
  bool ok = reader.ReadMembers([&] {
    int index = MatchKeyInPlace<R>(reader, hint);
    if (index == -2) return false;
    if (index < 0) {
      std::string_view key;
      if (!reader.ReadKey(key)) return false;
      index = FindEntry<R>(key, hint);
      if (index < 0) return reader.SkipValue();
    }
    hint = static_cast<size_t>(index) + 1;
    return kDecodeTable<R>[static_cast<size_t>(index)].decode(reader, record);
  });
  if (ok) ApplyZeroDefaults(record);
  return ok;
}

template <typename K>
bool ParseMapKey(std::string_view text, K& key) {
  if constexpr (std::is_same_v<K, std::string>) {
    key.assign(text);
    return true;
  } else {
    static_assert(std::is_integral_v<K>, "map keys are texts or integers");
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), key);
    return ec == std::errc() && ptr == text.data() + text.size() && !text.empty();
  }
}

// Replaces the elements of `items` with those of a JSON array. Lists in bid requests are short: the first
// element reserves room for a few, so most lists take one allocation.
template <typename V>
bool DecodeElements(Reader& reader, V& items) {
  using Element = typename V::value_type;
  constexpr size_t kFirstCapacity = sizeof(Element) > 256 ? 2 : 4;
  items.clear();
  return reader.ReadArray([&] {
    if (items.capacity() == 0) items.reserve(kFirstCapacity);
    return DecodeValue(reader, items.emplace_back());
  });
}

}  // namespace detail

template <typename T>
bool DecodeValue(Reader& reader, T& value) {
  if (reader.Peek() == 'n') return reader.ReadNull();
  if constexpr (std::is_same_v<T, RawJson>) {
    std::string_view span;
    if (!reader.SkipValue(&span)) return false;
    value.bytes.assign(span);
    return true;
  } else {
    if constexpr (CustomJson<T>) {
      return JsonDecode(reader, value);
    } else if constexpr (std::is_same_v<T, std::string>) {
      return reader.ReadString(value);
    } else if constexpr (std::is_same_v<T, bool>) {
      return reader.ReadBool(value);
    } else if constexpr (std::is_integral_v<T>) {
      static_assert(std::is_signed_v<T> || sizeof(T) < sizeof(int64_t), "unsigned 64-bit members are not read");
      int64_t number = 0;
      if (!reader.ReadInt(number, std::numeric_limits<T>::min(), std::numeric_limits<T>::max())) return false;
      value = static_cast<T>(number);
      return true;
    } else if constexpr (std::is_same_v<T, double>) {
      return reader.ReadDouble(value);
    } else if constexpr (kinds::kIsList<T>) {
      value.MarkPresent();
      return detail::DecodeElements(reader, value.items());
    } else if constexpr (kinds::kIsVector<T>) {
      return detail::DecodeElements(reader, value);
    } else if constexpr (kinds::kIsOptional<T>) {
      if (!value) value.emplace();
      return DecodeValue(reader, *value);
    } else if constexpr (kinds::kIsMap<T>) {
      return reader.ReadObject([&](std::string_view key_text) {
        typename T::key_type key{};
        if (!detail::ParseMapKey(key_text, key)) return reader.Fail(DecodeStatus::kTypeMismatch);
        return DecodeValue(reader, value[key]);
      });
    } else if constexpr (Record<T>) {
      return detail::DecodeRecord(reader, value);
    } else {
      static_assert(kinds::kAlwaysFalse<T>, "no JSON form for this member type");
      return false;
    }
  }
}

}  // namespace qvjson
