/*
 * Turns segment CSV files into sorted, deduplicated id sets and serves them through a
 * ParsedFileCache keyed by file path. ParseSegmentIds collects each record's first field into one
 * block, SegmentIds sorts and packs those ids so Contains can binary-search them, and ParseFile is
 * the cache's parse callback, which sets the file's weight to its id count. SegmentFiles::Read
 * checks the segment id, builds the path and returns ids that share ownership of the cached entry.
 */
#include "qvtarget/qvaudience_target/segment_files.h"

#include <algorithm>
#include <utility>

#include "qvextrafunc/whole_file.h"
#include "qvtarget/qvaudience_target/csv_reader.h"

namespace qvaudience_target {
namespace {

bool PlainFileName(std::string_view name) {
  // The explicit length of 3 keeps the NUL in the set, because a view built from the bare literal
  // would stop at it. Only the exact names "." and ".." are refused this way, so "a..b" still
  // passes.
  return name != "." && name != ".." && name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

qvextrafunc::ParsedFile ParseFile(const std::string& path) {
  qvextrafunc::ParsedFile file;
  std::string text;
  // When the read fails, the file comes back with its error set and no value.
  if (!qvextrafunc::ReadWholeFile(path, text, file.error)) return file;
  std::shared_ptr<const SegmentIds> ids = ParseSegmentIds(text, file.error);
  // The weight is the count after duplicates are dropped, so limits.max_weight bounds the distinct
  // ids that are kept.
  if (ids) file.weight = ids->size();
  file.value = std::move(ids);
  return file;
}

}  // namespace

SegmentIds::SegmentIds(std::vector<std::string_view> ids) {
  // Sorting and dropping duplicates here is what lets Contains binary-search: the ids b, a, b
  // become a, b.
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  size_t bytes = 0;
  for (std::string_view id : ids) bytes += id.size();
  // The exact byte total is reserved up front, so the appends below never reallocate text_.
  text_.reserve(bytes);
  ends_.reserve(ids.size());
  for (std::string_view id : ids) {
    text_.append(id);
    ends_.push_back(text_.size());
  }
}

std::string_view SegmentIds::At(size_t i) const {
  // Id i spans from the previous id's end to its own end: with ends 3 and 5, id 1 is text_[3, 5).
  const size_t begin = i == 0 ? 0 : ends_[i - 1];
  return std::string_view(text_).substr(begin, ends_[i] - begin);
}

bool SegmentIds::Contains(std::string_view id) const {
  size_t low = 0, high = ends_.size();  // the first id not below `id` lies in [low, high]
  while (low < high) {
    const size_t middle = low + (high - low) / 2;
    if (At(middle) < id) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  // low is where `id` would be inserted. For example, with the ids a and c and the id b, low ends
  // at 1, and "c" differs, so the result is false. An empty set leaves low at 0 and gives false.
  return low < ends_.size() && At(low) == id;
}

std::shared_ptr<const SegmentIds> ParseSegmentIds(std::string_view text, std::string& error) {
  CsvReader reader(text);
  std::vector<std::string> fields;
  std::string first_fields;  // the records' first fields one after the other: one block, not one string each
  std::vector<size_t> ends;
  CsvStatus status;
  while ((status = reader.Next(fields)) == CsvStatus::kRecord) {
    first_fields.append(fields.front());
    ends.push_back(first_fields.size());
  }
  // A malformed file yields no ids at all, not even the records read before the error.
  if (status == CsvStatus::kError) {
    error = reader.error();
    return nullptr;
  }
  // The views are made only after the loop, because appending to first_fields may reallocate it
  // and would leave earlier views pointing at freed memory.
  std::vector<std::string_view> ids;
  ids.reserve(ends.size());
  size_t begin = 0;
  for (size_t end : ends) {
    ids.push_back(std::string_view(first_fields).substr(begin, end - begin));
    begin = end;
  }
  return std::make_shared<const SegmentIds>(std::move(ids));
}

SegmentFiles::SegmentFiles(std::string folder, qvextrafunc::FileCacheLimits limits)
    : folder_(std::move(folder)), files_(ParseFile, limits, "qv-segments") {
  // The trailing "/" is added once so the path is plain concatenation. An empty folder stays empty
  // and gives the bare name "seg_<id>.csv".
  if (!folder_.empty() && folder_.back() != '/') folder_ += '/';
}

SegmentRead SegmentFiles::Read(std::string_view segment_id) const {
  // This is checked before any path is built, so an id such as "../x" never reaches the file
  // system. It is reported as an error and not as refused.
  if (!PlainFileName(segment_id)) {
    return SegmentRead{nullptr, "segment id is not a plain file name: " + std::string(segment_id), false};
  }
  std::shared_ptr<const qvextrafunc::ParsedFile> file = files_.Get(folder_ + "seg_" + std::string(segment_id) + ".csv");
  // A null entry from the cache means it would not make this thread wait, so the read is marked
  // refused and carries no error.
  if (!file) return SegmentRead{nullptr, {}, true};
  const auto* ids = static_cast<const SegmentIds*>(file->value.get());
  // This is the aliasing constructor: the pointer shares ownership of the whole cached ParsedFile
  // but points at its ids, which keeps the entry alive while the ids are in use. A failed parse
  // leaves the value null, so only the error comes back.
  return SegmentRead{ids != nullptr ? std::shared_ptr<const SegmentIds>(file, ids) : nullptr, file->error, false};
}

}  // namespace qvaudience_target
