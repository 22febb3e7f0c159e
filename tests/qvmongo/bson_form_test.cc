// The stored form of declared records, on small records of its own: how each member type is written, under
// which key, and which members are left out.
#include "qvmongo/bson_form.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "qvmongo/bson_inspect.h"
#include "qvmongo/object_id.h"

namespace {

using bson_inspect::CanonicalAt;
using bson_inspect::KeysAt;

struct Inner {
  int64_t Count = 0;
  std::string Name;

  // In a model record these declared keys go unused: the embedded Inner is written under count and
  // name, its member names lower-cased.
  QV_RECORD_FIELDS(Inner, QV_FIELD(Count, "count"), QV_FIELD(Name, "nm"))
};

// Defaults sit at the edges under test: Small is the largest 32-bit value, Big one past it and
// Negative one below the smallest.
struct Model {
  int64_t Small = 2147483647;
  int64_t Big = 2147483648;
  int64_t Negative = -2147483649;
  int64_t Wide = 7;
  int8_t Flag = 1;
  int64_t DefaultTwo = 0;
  double Ratio = 2;
  bool On = true;
  std::string Text = "a \"b\"";
  qvjson::RawJson Ext{R"({"a":1})"};
  qvjson::RawJson NoExt;
  qvjson::List<std::string> Absent;
  qvjson::List<int64_t> Numbers{1, 5000000000};
  std::optional<Inner> Missing;
  std::optional<int64_t> Maybe;
  Inner Embedded{3, "x"};
  std::map<std::string, int64_t> Named{{"b", 2}, {"a", 1}};

  // Model declares no kStoredDocument, so every member is written, each under its lower-cased
  // member name rather than the key given here.
  QV_RECORD_FIELDS(Model,
                   QV_FIELD(Small, "s"),
                   QV_FIELD(Big, "b"),
                   QV_FIELD(Negative, "n"),
                   QV_FIELD(Wide, "w", qvjson::kInt64),
                   QV_FIELD(Flag, "f"),
                   QV_FIELD(DefaultTwo, "d", qvjson::ZeroAs{2}),
                   QV_FIELD(Ratio, "r"),
                   QV_FIELD(On, "on"),
                   QV_FIELD(Text, "t"),
                   QV_FIELD(Ext, "ext"),
                   QV_FIELD(NoExt, "noext"),
                   QV_FIELD(Absent, "absent"),
                   QV_FIELD(Numbers, "numbers"),
                   QV_FIELD(Missing, "missing"),
                   QV_FIELD(Maybe, "maybe"),
                   QV_FIELD(Embedded, "embedded", qvjson::kEmbedded),
                   QV_FIELD(Named, "named"))
};

class BsonFormTest : public ::testing::Test {
 protected:
  // BSON_INITIALIZER keeps the document inline; bson_destroy releases whatever it grew into, once
  // per test.
  ~BsonFormTest() override { bson_destroy(&doc_); }
  bson_t doc_ = BSON_INITIALIZER;
};

TEST_F(BsonFormTest, ModelRecordsUseLowerCaseMemberNamesAndEveryMember) {
  ASSERT_TRUE(qvmongo::AppendBsonFields(&doc_, Model{}));
  EXPECT_EQ(KeysAt(&doc_, ""),
            (std::vector<std::string>{"small", "big", "negative", "wide", "flag", "defaulttwo", "ratio", "on", "text",
                                      "ext", "noext", "absent", "numbers", "missing", "maybe", "embedded", "named"}));
  EXPECT_EQ(KeysAt(&doc_, "embedded"), (std::vector<std::string>{"count", "name"}));
}

TEST_F(BsonFormTest, ValuesTakeTheirStoredTypes) {
  ASSERT_TRUE(qvmongo::AppendBsonFields(&doc_, Model{}));
  // Plain int64 members take the narrowest type that fits, so 2147483647 stays $numberInt while
  // 2147483648 and -2147483649 become $numberLong. kInt64 forces $numberLong even for 7, and list
  // elements are sized one by one.
  const std::pair<std::string, std::string> cases[] = {
      {"small", R"({ "$numberInt" : "2147483647" })"},  // fits 32 bits
      {"big", R"({ "$numberLong" : "2147483648" })"},
      {"negative", R"({ "$numberLong" : "-2147483649" })"},
      {"wide", R"({ "$numberLong" : "7" })"},  // declared 64-bit
      {"flag", R"({ "$numberInt" : "1" })"},
      {"defaulttwo", R"({ "$numberInt" : "2" })"},
      {"ratio", R"({ "$numberDouble" : "2.0" })"},  // a whole number stays a double
      {"on", "true"},
      {"text", R"("a \"b\"")"},
      {"ext", R"({ "$binary" : { "base64" : "eyJhIjoxfQ==", "subType" : "00" } })"},  // the JSON bytes
      {"noext", R"({ "$binary" : { "base64" : "", "subType" : "00" } })"},
      {"absent", "[  ]"},
      {"numbers", R"([ { "$numberInt" : "1" }, { "$numberLong" : "5000000000" } ])"},
      {"missing", "null"},
      {"maybe", "null"},
      {"embedded", R"({ "count" : { "$numberInt" : "3" }, "name" : "x" })"},
      {"named", R"({ "a" : { "$numberInt" : "1" }, "b" : { "$numberInt" : "2" } })"},
  };
  // CanonicalAt returns empty for a missing path, so a member that was not written fails its
  // comparison.
  for (const auto& [path, value] : cases) EXPECT_EQ(CanonicalAt(&doc_, path), value) << path;
}

// A stored document keeps its declared keys and, as in JSON, leaves out empty members that are not kAlways.
struct Stored {
  qvmongo::ObjectId ID;
  std::string Lossid;
  int32_t Screening = 0;
  // Refers to an Inner owned outside the record; it is written as that Inner's subdocument, as
  // part.count 4 shows.
  std::reference_wrapper<const Inner> Part;

  // Switches the record to its declared keys and to leaving out empty members that lack kAlways.
  static constexpr bool kStoredDocument = true;
  // kAlways keeps screening even at 0, and _id and part likewise; Lossid lacks it, so an empty
  // string drops its key.
  QV_RECORD_FIELDS(Stored,
                   QV_FIELD(ID, "_id", qvjson::kAlways),
                   QV_FIELD(Lossid, "lossid"),
                   QV_FIELD(Screening, "screening", qvjson::kAlways),
                   QV_FIELD(Part, "part", qvjson::kAlways))
};

TEST_F(BsonFormTest, StoredDocumentsUseTheirKeysAndLeaveOutEmptyOptionalMembers) {
  const Inner part{4, "p"};
  const qvmongo::ObjectId id = qvmongo::ObjectId::New();
  struct Case {
    std::string lossid;
    std::vector<std::string> keys;
  };
  // Only lossid varies: when empty it disappears, and when set it takes its declared place between
  // _id and screening.
  const Case cases[] = {
      {"", {"_id", "screening", "part"}},
      {"L1", {"_id", "lossid", "screening", "part"}},
  };
  for (const Case& c : cases) {
    // A fresh document for each case, destroyed at the end of each pass.
    bson_t doc = BSON_INITIALIZER;
    ASSERT_TRUE(qvmongo::AppendBsonFields(&doc, Stored{id, c.lossid, 0, std::cref(part)}));
    EXPECT_EQ(KeysAt(&doc, ""), c.keys);
    EXPECT_EQ(CanonicalAt(&doc, "_id"), R"({ "$oid" : ")" + id.Hex() + R"(" })");
    EXPECT_EQ(CanonicalAt(&doc, "screening"), R"({ "$numberInt" : "0" })");
    EXPECT_EQ(CanonicalAt(&doc, "part.count"), R"({ "$numberInt" : "4" })");
    bson_destroy(&doc);
  }
}

}  // namespace
