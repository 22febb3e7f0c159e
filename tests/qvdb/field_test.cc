/*
 * Checks qvdb::StoreField, which converts one database field into a typed destination and returns
 * nullptr or a failure text. A field can be NULL, text, a signed or unsigned integer, or a double.
 * Each table gives the field, the destination's starting value and the wanted result. Check runs
 * the table and also asserts that a failed conversion leaves the destination unchanged. The tables
 * cover strict integer text parsing and ranges, doubles, strings, nullable destinations and Skip.
 */
#include "qvdb/field.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace {

using qvdb::Field;
using Kind = Field::Kind;

// Each helper sets the kind and only the member that kind reads. A default Field is NULL.
Field Null() { return Field{}; }
Field Text(std::string_view text) { return Field{Kind::kText, text, 0, 0, 0}; }
Field Int(int64_t value) { return Field{Kind::kInt, {}, value, 0, 0}; }
Field Uint(uint64_t value) { return Field{Kind::kUint, {}, 0, value, 0}; }
Field Double(double value) { return Field{Kind::kDouble, {}, 0, 0, value}; }

// One conversion: the destination starts at `before`; on success it must hold `want`, on failure still `before`.
template <typename T>
struct Case {
  Field field;
  T before;
  T want;
  const char* failure;  // nullptr: must succeed
};

// Starts each destination at `before` so a conversion that fails without writing can be told apart
// from one that writes.
template <typename T>
void Check(const std::vector<Case<T>>& cases) {
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case<T>& c = cases[i];
    T dest = c.before;
    const char* failure = qvdb::StoreField(c.field, dest);
    if (c.failure) {
      EXPECT_STREQ(failure, c.failure) << "case " << i;
      EXPECT_EQ(dest, c.before) << "case " << i << ": a failed conversion must leave the destination alone";
    } else {
      EXPECT_EQ(failure, nullptr) << "case " << i << ": " << failure;
      EXPECT_EQ(dest, c.want) << "case " << i;
    }
  }
}

constexpr auto kSyntax = qvdb::kInvalidSyntax;
constexpr auto kRange = qvdb::kOutOfRange;

TEST(StoreField, IntoInt64) {
  // NULL gives zero. Text must be a whole decimal integer with at most one sign, so blanks,
  // fractions, doubled signs and trailing letters all fail. 2^63 is out of range. A double
  // converts only when it is whole and within range.
  Check<int64_t>({
      {Null(), 9, 0, nullptr},
      {Text("42"), 9, 42, nullptr},
      {Text("-7"), 9, -7, nullptr},
      {Text("+5"), 9, 5, nullptr},
      {Text("9223372036854775807"), 9, std::numeric_limits<int64_t>::max(), nullptr},
      {Text("9223372036854775808"), 9, 0, kRange},
      {Text("12.50"), 9, 0, kSyntax},  // DECIMAL text with a fraction is no integer
      {Text(""), 9, 0, kSyntax},
      {Text(" 1"), 9, 0, kSyntax},
      {Text("++1"), 9, 0, kSyntax},
      {Text("1x"), 9, 0, kSyntax},
      {Int(-3), 9, -3, nullptr},
      {Uint(std::numeric_limits<uint64_t>::max()), 9, 0, kRange},
      {Double(3.0), 9, 3, nullptr},
      {Double(3.5), 9, 0, kSyntax},
      {Double(1e19), 9, 0, kRange},
  });
}

TEST(StoreField, IntoNarrowAndUnsignedIntegers) {
  // 2^40 fits int64 but overflows int32, so it is out of range, not a syntax error.
  Check<int32_t>({
      {Int(1LL << 40), 9, 0, kRange},
      {Text("-2147483648"), 9, std::numeric_limits<int32_t>::min(), nullptr},
      {Null(), 9, 0, nullptr},
  });
  // Negative values fail as out of range for unsigned, whether they come from text or from an
  // integer.
  Check<uint64_t>({
      {Uint(std::numeric_limits<uint64_t>::max()), 9, std::numeric_limits<uint64_t>::max(), nullptr},
      {Int(-1), 9, 0, kRange},
      {Text("-1"), 9, 0, kRange},
      {Text("18446744073709551615"), 9, std::numeric_limits<uint64_t>::max(), nullptr},
  });
}

TEST(StoreField, IntoDouble) {
  // Text may carry an exponent. An overflow to infinity, "inf" and hex text all fail as syntax
  // errors.
  Check<double>({
      {Null(), 9, 0, nullptr},
      {Text("12.50"), 9, 12.5, nullptr},
      {Text("-0.001"), 9, -0.001, nullptr},
      {Text("1e3"), 9, 1000, nullptr},
      {Text("1e400"), 9, 0, kSyntax},  // never a non-finite value
      {Text("inf"), 9, 0, kSyntax},
      {Text("0x10"), 9, 0, kSyntax},
      {Text("abc"), 9, 0, kSyntax},
      {Int(-4), 9, -4, nullptr},
      {Uint(7), 9, 7, nullptr},
      {Double(2.25), 9, 2.25, nullptr},
  });
}

TEST(StoreField, IntoString) {
  // NULL empties the string, and numbers are written in decimal.
  Check<std::string>({
      {Null(), "old", "", nullptr},
      {Text("2021-03-09 07:00:00"), "old", "2021-03-09 07:00:00", nullptr},
      {Text(""), "old", "", nullptr},
      {Int(-12), "old", "-12", nullptr},
      {Uint(18446744073709551615ULL), "old", "18446744073709551615", nullptr},
      {Double(1.5), "old", "1.5", nullptr},
  });
}

TEST(StoreField, IntoNullableDestinations) {
  // NULL sets valid to false and zeroes the value. Any other field sets valid to true, including
  // empty text.
  Check<qvdb::NullString>({
      {Null(), {"old", true}, {"", false}, nullptr},
      {Text("x"), {"old", false}, {"x", true}, nullptr},
      {Text(""), {"old", false}, {"", true}, nullptr},  // an empty text is not NULL
      {Int(5), {}, {"5", true}, nullptr},
  });
  Check<qvdb::NullInt64>({
      {Null(), {4, true}, {0, false}, nullptr},
      {Text("5"), {}, {5, true}, nullptr},
      {Text("x"), {4, true}, {}, kSyntax},
  });
}

TEST(StoreField, SkipTakesAnything) {
  // Skip accepts a field of any kind and never fails.
  qvdb::Skip skip;
  for (const Field& field : {Null(), Text("x"), Int(1), Double(2)}) EXPECT_EQ(qvdb::StoreField(field, skip), nullptr);
}

}  // namespace
