/*
 * Tests CsvReader record by record. ReadAll calls Next until it gets kEnd or kError, collects each
 * record, and on an error returns only the reader's message. The table covers quoting, CRLF,
 * skipped empty lines, untrimmed fields and the rule that each record has as many fields as the
 * first. It also pins the exact error texts with line and column, and ReadCsv is checked for an
 * unopenable path.
 */
#include "qvtarget/qvaudience_target/csv_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qvaudience_target {
namespace {

using Records = std::vector<std::vector<std::string>>;

// All records of `text`, or the error.
std::pair<Records, std::string> ReadAll(std::string_view text) {
  CsvReader reader(text);
  Records records;
  std::vector<std::string> fields;
  CsvStatus status;
  while ((status = reader.Next(fields)) == CsvStatus::kRecord) records.push_back(fields);
  // An error discards the records already read, so one bad record leaves none at all.
  if (status == CsvStatus::kError) return {{}, reader.error()};
  // After kEnd, a further Next must again give kEnd.
  EXPECT_EQ(reader.Next(fields), CsvStatus::kEnd) << "the end stays the end";
  return {records, ""};
}

TEST(CsvReaderTest, Table) {
  struct Case {
    std::string text;
    Records records;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"", {}, ""},
      {"a,b\nc,d\n", {{"a", "b"}, {"c", "d"}}, ""},
      {"a,b\r\nc,d", {{"a", "b"}, {"c", "d"}}, ""},  // CRLF, and no break after the last record
      {"\n\r\na\n\n\nb\n", {{"a"}, {"b"}}, ""},      // empty lines skipped
      {" a , b \n", {{" a ", " b "}}, ""},           // not trimmed
      {"#x,y\n", {{"#x", "y"}}, ""},                 // no comment lines
      {"\"a,b\",c\n", {{"a,b", "c"}}, ""},
      {"\"say \"\"hi\"\"\",x\n", {{"say \"hi\"", "x"}}, ""},
      {"\"two\r\nlines\",x\r\n", {{"two\nlines", "x"}}, ""},
      {"\"\",\n", {{"", ""}}, ""},
      {"a,\n,b\n", {{"a", ""}, {"", "b"}}, ""},
      {"a\rb,c\n", {{"a\rb", "c"}}, ""},  // a lone CR is data
      {"a,b\nc,d,e\n", {}, "record on line 2: wrong number of fields"},
      {"a,b\nc\n", {}, "record on line 2: wrong number of fields"},
      {"a\"b,c\n", {}, "parse error on line 1, column 2: bare \" in non-quoted-field"},
      {"\"ab\"c,d\n", {}, "parse error on line 1, column 5: extraneous or missing \" in quoted-field"},
      {"\"ab\n", {}, "parse error on line 1, column 4: extraneous or missing \" in quoted-field"},
      {"x\n\"open\nstill\n", {}, "parse error on line 3, column 6: extraneous or missing \" in quoted-field"},
  };
  for (const Case& c : cases) {
    const auto [records, error] = ReadAll(c.text);
    EXPECT_EQ(records, c.records) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
  }
}

TEST(CsvReaderTest, ReadCsvGivesNoRecordsOnAnyError) {
  // An open failure gives no records and an error made of "open", the path and the system's
  // message.
  const CsvFile missing = ReadCsv("/nonexistent-folder/seg_1.csv");
  EXPECT_TRUE(missing.records.empty());
  EXPECT_EQ(missing.error, "open /nonexistent-folder/seg_1.csv: No such file or directory");
}

}  // namespace
}  // namespace qvaudience_target
