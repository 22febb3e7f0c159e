// The audience segment files: "seg_" + segment id + ".csv" in the segment folder, each holding the viewer ids of
// one segment as the first field of its records.
//
// A file's ids are parsed once and kept, shared by every thread, through a ParsedFileCache
// (qvextrafunc/parsed_file_cache.h): no thread that must not wait reads or parses a file, a changed file is
// parsed again once, on the cache's own thread, while readers go on with the ids they had, and the files kept are
// bounded in number and in ids. A file that cannot be opened, or whose CSV is malformed (csv_reader.h), gives an
// error and no ids. A segment id that is not a plain file name (empty of "/", "\" and NUL, and not "." or "..")
// names no file: it reads as an unreadable file, and no path is ever built from it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "qvextrafunc/parsed_file_cache.h"

namespace qvaudience_target {

// The viewer ids of one file, sorted and packed into one block.
class SegmentIds {
 public:
  explicit SegmentIds(std::vector<std::string_view> ids);
  bool Contains(std::string_view id) const;
  size_t size() const { return ends_.size(); }

 private:
  std::string_view At(size_t i) const;

  std::string text_;          // the ids one after the other, in order
  std::vector<size_t> ends_;  // where each id ends in text_
};

struct SegmentRead {
  std::shared_ptr<const SegmentIds> ids;  // null when the file cannot be read, or the read was refused
  std::string error;
  bool refused = false;  // the calling thread may not wait and the file is not kept yet (refuse_store_calls.h)
};

class SegmentFiles {
 public:
  // `folder` is absolute. The weight of a file against `limits.max_weight` is its number of ids.
  explicit SegmentFiles(std::string folder, qvextrafunc::FileCacheLimits limits = {});

  SegmentRead Read(std::string_view segment_id) const;

  // For tests and benchmarks: files parsed so far, files and ids kept.
  uint64_t parses() const { return files_.parses(); }
  size_t files_kept() const { return files_.files(); }
  size_t ids_kept() const { return files_.weight(); }

 private:
  std::string folder_;
  qvextrafunc::ParsedFileCache files_;
};

// The viewer ids of a segment file's text; null with `error` set when its CSV is malformed.
std::shared_ptr<const SegmentIds> ParseSegmentIds(std::string_view text, std::string& error);

}  // namespace qvaudience_target
