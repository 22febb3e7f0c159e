// The audience segment files: "seg_" + segment id + ".csv" in the segment folder, each holding the viewer ids of
// one segment as the first field of its records.
//
// A file's ids are parsed once and kept per path, shared by every thread, as a sorted set. A read checks the
// file's identity, size and change time (stat) when it was last checked `recheck_after` ago or more, and parses
// it again when they moved. A parse of a file that had changed within half a second before it is trusted for
// half a second only, so a rewrite that leaves the stat as it was (within the file system's time resolution) is
// still seen: every change is seen within a second with the default. A file that cannot be opened, or whose CSV is
// malformed (csv_reader.h), gives an error and no ids. A segment id that is not a plain file name (empty of "/", "\"
// and NUL, and not "." or
// "..") names no file: it reads as an unreadable file, and no path is ever built from it.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace qvaudience_target {

// The viewer ids of one file.
class SegmentIds {
 public:
  explicit SegmentIds(std::vector<std::string> ids);
  bool Contains(std::string_view id) const;
  size_t size() const { return ids_.size(); }

 private:
  std::vector<std::string> ids_;  // sorted
};

struct SegmentRead {
  std::shared_ptr<const SegmentIds> ids;  // null when the file cannot be read
  std::string error;
};

class SegmentFiles {
 public:
  // `folder` is absolute.
  explicit SegmentFiles(std::string folder, std::chrono::milliseconds recheck_after = std::chrono::milliseconds(500));

  SegmentRead Read(std::string_view segment_id) const;

  // How many times a file was parsed (for tests and benchmarks).
  uint64_t parses() const;

 private:
  struct Stamp {
    uint64_t device = 0, inode = 0, size = 0;
    int64_t changed_ns = 0;
    bool operator==(const Stamp&) const = default;
  };
  struct Entry {
    Stamp stamp;
    int64_t parsed_ns = 0;   // wall-clock time just before the stat of the parse
    int64_t checked_ns = 0;  // wall-clock time just before the last stat
    SegmentRead read;
  };

  std::string folder_;
  int64_t recheck_ns_;
  mutable std::mutex mutex_;
  mutable std::unordered_map<std::string, Entry> entries_;
  mutable uint64_t parses_ = 0;
};

}  // namespace qvaudience_target
