// Record declarations: one field list per record, from which every form of the record derives (JSON decode and
// encode, the cache JSON form, the stored BSON form).
//
// A record is a plain struct whose members are listed once, in declaration order, in a static `Fields()` made
// by QV_RECORD_FIELDS:
//
//   struct Deal {
//     std::string ID;
//     double BidFloor = 0;
//     qvjson::List<std::string> WSeat;
//     int64_t AuctionType = 0;
//     qvjson::RawJson Ext;
//
//     QV_RECORD_FIELDS(Deal,
//                      QV_FIELD(ID, "id"),
//                      QV_FIELD(BidFloor, "bidfloor"),
//                      QV_FIELD(WSeat, "wseat"),
//                      QV_FIELD(AuctionType, "at", qvjson::ZeroAs{2}),
//                      QV_FIELD(Ext, "ext"))
//   };
//
// QV_FIELD(Member, "key", options...) gives, per field: the C++ member, the member name as the model writes it
// (the stringized member, "WSeat"; stored documents use it in lower case), the JSON key ("wseat") and options:
//   qvjson::kAlways    written even when empty (0, "", null for an absent list, optional or raw member)
//   qvjson::kEmbedded  a record held by value whose members stand directly in this record's JSON object
//                      (stored forms keep it as a nested document under its member name)
//   qvjson::ZeroAs{n}  an integer member that is 0 after its record is decoded becomes n, and a 0 is written as n
//   qvjson::kInt64     an integer member the model declares 64-bit (int64): stored documents keep it 64-bit even
//                      when its value would fit 32 bits (JSON forms are unaffected)
// A cache record, whose JSON keys are its member names, uses QV_FIELD(Ad_id, "Ad_id", qvjson::kAlways).
//
// Member types the JSON forms know: std::string, bool, every integer type (range-checked on decode), double,
// std::optional<T> (absence kept apart from 0), List<T> (absence kept apart from empty), std::vector<T>,
// std::map<K, V> with text or integer keys, RawJson, nested records (by value, embedded or in std::optional),
// and types with their own JSON functions found by argument-dependent lookup:
//   bool JsonDecode(qvjson::Reader&, T&);  void JsonEncode(qvjson::Writer&, const T&);  bool JsonIsEmpty(const T&);
//
// Generic visits: ForEachField(record, visitor) calls visitor(const FieldInfo&, member) for each field in
// declaration order (an embedded record is one field, flagged kEmbedded), with a const member for a const record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

namespace qvjson {

enum FieldFlag : unsigned {
  kAlways = 1u << 0,
  kEmbedded = 1u << 1,
  kInt64 = 1u << 2,
};

struct ZeroAs {
  int64_t value;
};

// What a field list says about one member, apart from the member itself.
struct FieldInfo {
  std::string_view name;  // the member name as the model writes it, e.g. "WSeat"
  std::string_view key;   // the JSON key, e.g. "wseat"
  unsigned flags = 0;
  int64_t zero_as = 0;  // 0: no default

  constexpr bool always() const { return (flags & kAlways) != 0; }
  constexpr bool embedded() const { return (flags & kEmbedded) != 0; }
  constexpr bool int64() const { return (flags & kInt64) != 0; }
};

template <auto Member>
struct Field;

template <typename R, typename V, V R::*M>
struct Field<M> : FieldInfo {
  using Record = R;
  using Value = V;
  static constexpr V R::*kMember = M;
};

namespace detail {

// Keys are written without escaping, so they may only hold characters that need none.
consteval bool PlainKey(std::string_view key) {
  if (key.empty()) return false;
  for (char c : key) {
    if (c < 0x20 || c > 0x7e || c == '"' || c == '\\' || c == '<' || c == '>' || c == '&') return false;
  }
  return true;
}

consteval void ApplyOption(FieldInfo& info, FieldFlag flag) { info.flags |= flag; }
consteval void ApplyOption(FieldInfo& info, unsigned flags) { info.flags |= flags; }
consteval void ApplyOption(FieldInfo& info, ZeroAs zero_as) { info.zero_as = zero_as.value; }

}  // namespace detail

template <auto Member, typename... Options>
consteval Field<Member> MakeField(std::string_view name, std::string_view key, Options... options) {
  Field<Member> field;
  field.name = name;
  field.key = key;
  (detail::ApplyOption(field, options), ...);
  if (!detail::PlainKey(key)) throw "a JSON key must be printable ASCII without quote, backslash, <, > or &";
  return field;
}

template <typename R>
inline constexpr auto kFields = R::Fields();

template <typename T>
concept Record = requires {
  T::Fields();
};

template <typename R>
inline constexpr size_t kFieldCount = std::tuple_size_v<std::remove_cvref_t<decltype(kFields<R>)>>;

// Calls visit(const FieldInfo&, member) for every field of `record` in declaration order.
template <typename R, typename Visitor>
void ForEachField(R& record, Visitor&& visit) {
  using Plain = std::remove_const_t<R>;
  std::apply([&](const auto&... field) { (visit(static_cast<const FieldInfo&>(field), record.*(field.kMember)), ...); },
             kFields<Plain>);
}

// The record of an optional member, or an empty one when it is absent.
template <typename R>
const R& ValueOrEmpty(const std::optional<R>& value) {
  static const R kEmpty{};
  return value ? *value : kEmpty;
}

}  // namespace qvjson

#define QV_RECORD_FIELDS(RecordType, ...) \
  static constexpr auto Fields() {        \
    using QvSelf = RecordType;            \
    return std::tuple{__VA_ARGS__};       \
  }

#define QV_FIELD(Member, Key, ...) ::qvjson::MakeField<&QvSelf::Member>(#Member, Key __VA_OPT__(, ) __VA_ARGS__)
