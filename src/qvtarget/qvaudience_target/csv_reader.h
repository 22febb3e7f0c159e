// A strict reader of CSV text (RFC 4180) as the audience segment files are written.
//
// Fields are separated by ","; a field in double quotes may hold commas, line breaks and doubled quotes ("" for
// one "). Records end at "\n" or "\r\n" (a line break inside quotes reads as "\n"); empty lines are skipped;
// there are no comment lines and fields are not trimmed. A quote inside an unquoted field, anything but ",", the
// end of the line or another quote after a closing quote, an unclosed quote, or a record with another number of
// fields than the first one is an error, and reading stops there.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace qvaudience_target {

enum class CsvStatus { kRecord, kEnd, kError };

class CsvReader {
 public:
  // `text` must outlive the reader.
  explicit CsvReader(std::string_view text) : text_(text) {}

  // The next record into `fields` (its strings are reused); kEnd after the last one; kError with error().
  CsvStatus Next(std::vector<std::string>& fields);

  // What went wrong, with its line, e.g. "record on line 3: wrong number of fields".
  const std::string& error() const { return error_; }

 private:
  // The next line without its line break; false at the end of the text.
  bool ReadLine(std::string_view& line, bool& had_break);
  CsvStatus Fail(size_t line, size_t column, std::string_view what);

  std::string_view text_;
  size_t pos_ = 0;
  size_t line_number_ = 0;
  size_t field_count_ = 0;  // set by the first record
  std::string error_;
};

struct CsvFile {
  std::vector<std::vector<std::string>> records;  // empty when error is set
  std::string error;
};

// Every record of the file at `path`; on any error (opening or reading it included) no records and the error.
CsvFile ReadCsv(const std::string& path);

}  // namespace qvaudience_target
