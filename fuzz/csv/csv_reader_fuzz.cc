// Fuzz target: any input read as a segment file must not crash; every record of a text that reads has the field
// count of the first; and the records written back as CSV (every field quoted, records ending in "\r\n") read
// back as the very same records, unless a field holds "\r\n": a carriage return written before a line break
// inside quotes ("\r\r\n" reads as "\r\n"), which this CSV cannot write back, since "\r\n" in quotes reads as "\n".
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "qvtarget/qvaudience_target/csv_reader.h"

namespace {

using Records = std::vector<std::vector<std::string>>;

bool ReadAll(std::string_view text, Records& records) {
  qvaudience_target::CsvReader reader(text);
  std::vector<std::string> fields;
  qvaudience_target::CsvStatus status;
  while ((status = reader.Next(fields)) == qvaudience_target::CsvStatus::kRecord) records.push_back(fields);
  return status == qvaudience_target::CsvStatus::kEnd;
}

std::string Write(const Records& records) {
  std::string out;
  for (const auto& record : records) {
    for (size_t i = 0; i < record.size(); ++i) {
      if (i > 0) out += ',';
      out += '"';
      for (char c : record[i]) out += c == '"' ? std::string("\"\"") : std::string(1, c);
      out += '"';
    }
    out += "\r\n";
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  Records records;
  if (!ReadAll(input, records)) return 0;
  for (const auto& record : records) {
    if (record.size() != records.front().size()) std::abort();
  }
  for (const auto& record : records) {
    for (const auto& field : record) {
      if (field.find("\r\n") != std::string::npos) return 0;
    }
  }
  Records again;
  if (!ReadAll(Write(records), again) || again != records) std::abort();
  return 0;
}
