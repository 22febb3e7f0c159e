// Small records that exercise every member kind of the declaration mechanism.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "json/fields.h"
#include "json/list.h"
#include "json/raw_json.h"

namespace qvjson_test {

// Serves as Sample's optional Child, as the element type of Items, and by value in AlwaysWritten.
struct Inner {
  int64_t A = 0;
  std::string B;

  QV_RECORD_FIELDS(Inner, QV_FIELD(A, "a"), QV_FIELD(B, "b"))
};

// Sample embeds this with kEmbedded, so id and level sit beside Sample's own members in JSON.
struct Shared {
  std::string ID;
  int64_t Level = 0;

  QV_RECORD_FIELDS(Shared, QV_FIELD(ID, "id"), QV_FIELD(Level, "level"))
};

// This declaration order is the order ForEachField visits and Encode writes, and tests index into
// it.
struct Sample {
  Shared Common;
  std::string Name;
  // Its range of -128 to 127 is what decoding enforces for "small".
  int8_t Small = 0;
  int Mid = 0;
  int64_t Big = 0;
  double Ratio = 0;
  bool Flag = false;
  std::optional<int64_t> Maybe;
  std::optional<Inner> Child;
  // Tags and Items tell absent from empty; the std::vector Plain cannot.
  qvjson::List<std::string> Tags;
  qvjson::List<Inner> Items;
  std::vector<int64_t> Plain;
  // Integer keys travel as JSON text and come out sorted as text, so "10" comes before "2".
  std::map<int64_t, std::string> ById;
  std::map<std::string, int64_t> ByName;
  // The mixed-case key tests exact and case-blind name matching.
  std::string RegionFIPS104;
  qvjson::RawJson Ext;

  QV_RECORD_FIELDS(Sample,
                   QV_FIELD(Common, "common", qvjson::kEmbedded),
                   QV_FIELD(Name, "name"),
                   QV_FIELD(Small, "small"),
                   QV_FIELD(Mid, "mid"),
                   QV_FIELD(Big, "big"),
                   QV_FIELD(Ratio, "ratio"),
                   QV_FIELD(Flag, "flag"),
                   QV_FIELD(Maybe, "maybe"),
                   QV_FIELD(Child, "child"),
                   QV_FIELD(Tags, "tags"),
                   QV_FIELD(Items, "items"),
                   QV_FIELD(Plain, "plain"),
                   QV_FIELD(ById, "byid"),
                   QV_FIELD(ByName, "byname"),
                   QV_FIELD(RegionFIPS104, "regionFIPS104"),
                   QV_FIELD(Ext, "ext"))
};

// A member with a default for 0, and one declared 64-bit.
struct WithDefault {
  // ZeroAs{1} turns a 0 or absent value into 1 after decoding and writes 0 as 1.
  int64_t Sequence = 0;
  int64_t Other = 0;

  QV_RECORD_FIELDS(WithDefault,
                   QV_FIELD(Sequence, "sequence", qvjson::ZeroAs{1}),
                   QV_FIELD(Other, "other", qvjson::kInt64))
};

// Every kind of member written when empty.
struct AlwaysWritten {
  std::string Text;
  int64_t Number = 0;
  double Real = 0;
  std::optional<int64_t> Maybe;
  std::optional<Inner> Child;
  Inner ByValue;
  qvjson::List<int64_t> Absent;
  // Initialised present, so kAlways writes [] where Absent writes null.
  qvjson::List<int64_t> Empty = qvjson::List<int64_t>::Empty();
  std::optional<std::map<int64_t, std::string>> NoMap;
  qvjson::RawJson Ext;

  QV_RECORD_FIELDS(AlwaysWritten,
                   QV_FIELD(Text, "text", qvjson::kAlways),
                   QV_FIELD(Number, "number", qvjson::kAlways),
                   QV_FIELD(Real, "real", qvjson::kAlways),
                   QV_FIELD(Maybe, "maybe", qvjson::kAlways),
                   QV_FIELD(Child, "child", qvjson::kAlways),
                   QV_FIELD(ByValue, "byvalue", qvjson::kAlways),
                   QV_FIELD(Absent, "absent", qvjson::kAlways),
                   QV_FIELD(Empty, "empty", qvjson::kAlways),
                   QV_FIELD(NoMap, "nomap", qvjson::kAlways),
                   QV_FIELD(Ext, "ext", qvjson::kAlways))
};

}  // namespace qvjson_test
