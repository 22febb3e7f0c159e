/*
 * Parses CSV text one record at a time. ReadLine hands out lines without their break or trailing
 * carriage return, Next builds one record's fields and joins lines inside a quoted field, and
 * ReadCsv reads a whole file into records. The reader keeps its position, its line count, the
 * first record's field count and the first error, so after an error every later Next returns
 * kError.
 */
#include "qvtarget/qvaudience_target/csv_reader.h"

#include <algorithm>

#include "qvextrafunc/whole_file.h"

namespace qvaudience_target {

bool CsvReader::ReadLine(std::string_view& line, bool& had_break) {
  if (pos_ >= text_.size()) return false;
  const size_t end = text_.find('\n', pos_);
  had_break = end != std::string_view::npos;
  line = text_.substr(pos_, had_break ? end - pos_ : std::string_view::npos);
  pos_ = had_break ? end + 1 : text_.size();
  // A carriage return before the break is dropped, so CRLF text reads like LF text, and a joined
  // quoted field gets only '\n'.
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  ++line_number_;
  return true;
}

CsvStatus CsvReader::Fail(size_t line, size_t column, std::string_view what) {
  error_ = "parse error on line " + std::to_string(line) + ", column " + std::to_string(column) + ": ";
  error_ += what;
  return CsvStatus::kError;
}

CsvStatus CsvReader::Next(std::vector<std::string>& fields) {
  if (!error_.empty()) return CsvStatus::kError;
  std::string_view line;
  bool had_break = false;
  // Empty lines before a record are skipped; text of only empty lines ends with kEnd and no
  // record.
  do {
    if (!ReadLine(line, had_break)) return CsvStatus::kEnd;
  } while (line.empty());
  const size_t record_line = line_number_;
  size_t count = 0;
  size_t at = 0;  // position in `line`
  while (true) {
    // `fields` is reused across calls: slots are added only when needed and cleared before use,
    // and the resize below drops any left over.
    if (count == fields.size()) fields.emplace_back();
    std::string& field = fields[count++];
    field.clear();
    if (at >= line.size() || line[at] != '"') {
      const size_t end = std::min(line.find(',', at), line.size());
      const std::string_view raw = line.substr(at, end - at);
      // A quote inside an unquoted field fails with a one-based column: `ab"c` at the start of a
      // line fails at column 3.
      if (const size_t quote = raw.find('"'); quote != std::string_view::npos) {
        return Fail(line_number_, at + quote + 1, "bare \" in non-quoted-field");
      }
      field.assign(raw);
      if (end == line.size()) break;
      at = end + 1;
      continue;
    }
    ++at;  // the opening quote
    bool record_ends = false;
    while (true) {
      const size_t quote = line.find('"', at);
      if (quote == std::string_view::npos) {
        field.append(line.substr(at));
        // A quoted field with no closing quote on this line goes on to the next line, joined by
        // '\n'. If this line had no break or there is no next line, the field is unterminated.
        if (!had_break || !ReadLine(line, had_break)) {
          return Fail(line_number_, line.size() + 1, "extraneous or missing \" in quoted-field");
        }
        field += '\n';
        at = 0;
        continue;
      }
      field.append(line.substr(at, quote - at));
      at = quote + 1;
      // A doubled quote stands for one quote, and a closing quote may be followed only by a comma
      // or the end of the line: `"a""b",x` gives `a"b` and then `x`.
      if (at < line.size() && line[at] == '"') {
        field += '"';
        ++at;
      } else if (at < line.size() && line[at] == ',') {
        ++at;
        break;
      } else if (at == line.size()) {
        record_ends = true;
        break;
      } else {
        return Fail(line_number_, at + 1, "extraneous or missing \" in quoted-field");
      }
    }
    if (record_ends) break;
  }
  fields.resize(count);
  // The first record sets the field count, and every later record must match it.
  if (field_count_ == 0) field_count_ = count;
  if (count != field_count_) {
    error_ = "record on line " + std::to_string(record_line) + ": wrong number of fields";
    return CsvStatus::kError;
  }
  return CsvStatus::kRecord;
}

CsvFile ReadCsv(const std::string& path) {
  CsvFile file;
  std::string text;
  if (!qvextrafunc::ReadWholeFile(path, text, file.error)) return file;
  CsvReader reader(text);
  std::vector<std::string> fields;
  CsvStatus status;
  while ((status = reader.Next(fields)) == CsvStatus::kRecord) file.records.push_back(fields);
  if (status == CsvStatus::kError) {
    // Any error discards the records read so far, so ReadCsv gives either every record or only the
    // error.
    file.records.clear();
    file.error = reader.error();
  }
  return file;
}

}  // namespace qvaudience_target
