#include "qvtarget/qvaudience_target/segment_files.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "qvtarget/qvaudience_target/csv_reader.h"

namespace qvaudience_target {
namespace {

constexpr int64_t kSettleNs = 500'000'000;

bool PlainFileName(std::string_view name) {
  return name != "." && name != ".." && name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

SegmentRead Parse(const std::string& path) {
  SegmentRead read;
  std::string text;
  if (!ReadWholeFile(path, text, read.error)) return read;
  CsvReader reader(text);
  std::vector<std::string> fields;
  std::vector<std::string> ids;
  CsvStatus status;
  while ((status = reader.Next(fields)) == CsvStatus::kRecord) ids.push_back(fields.front());
  if (status == CsvStatus::kError) {
    read.error = reader.error();
    return read;
  }
  read.ids = std::make_shared<const SegmentIds>(std::move(ids));
  return read;
}

}  // namespace

SegmentIds::SegmentIds(std::vector<std::string> ids) : ids_(std::move(ids)) {
  std::sort(ids_.begin(), ids_.end());
  ids_.erase(std::unique(ids_.begin(), ids_.end()), ids_.end());
}

bool SegmentIds::Contains(std::string_view id) const {
  auto it =
      std::lower_bound(ids_.begin(), ids_.end(), id, [](const std::string& a, std::string_view b) { return a < b; });
  return it != ids_.end() && *it == id;
}

SegmentFiles::SegmentFiles(std::string folder, std::chrono::milliseconds recheck_after)
    : folder_(std::move(folder)),
      recheck_ns_(std::chrono::duration_cast<std::chrono::nanoseconds>(recheck_after).count()) {
  if (!folder_.empty() && folder_.back() != '/') folder_ += '/';
}

uint64_t SegmentFiles::parses() const {
  std::lock_guard lock(mutex_);
  return parses_;
}

SegmentRead SegmentFiles::Read(std::string_view segment_id) const {
  if (!PlainFileName(segment_id)) {
    return SegmentRead{nullptr, "segment id is not a plain file name: " + std::string(segment_id)};
  }
  std::string path = folder_ + "seg_" + std::string(segment_id) + ".csv";
  const int64_t now = NowNs();  // before the stat: a change after it is never taken as seen
  Entry known;
  {
    std::lock_guard lock(mutex_);
    auto it = entries_.find(path);
    if (it != entries_.end()) {
      if (now - it->second.checked_ns < recheck_ns_) return it->second.read;
      known = it->second;
    }
  }
  // The stat and a parse run outside the lock, so that no reader waits for a large file: two threads may parse
  // the same changed file at once, and both results are equal.
  Entry fresh{Stamp{}, now, now, {}};
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    fresh.read.error = "open " + path + ": " + std::strerror(errno);
  } else {
    fresh.stamp = Stamp{static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino),
                        static_cast<uint64_t>(info.st_size),
                        static_cast<int64_t>(info.st_ctim.tv_sec) * 1'000'000'000 + info.st_ctim.tv_nsec};
    const bool trusted = known.read.ids && known.stamp == fresh.stamp &&
                         (known.parsed_ns - fresh.stamp.changed_ns > kSettleNs || now - known.parsed_ns < kSettleNs);
    if (trusted) {
      fresh.parsed_ns = known.parsed_ns;
      fresh.read = known.read;
    } else {
      fresh.read = Parse(path);
    }
  }
  std::lock_guard lock(mutex_);
  if (fresh.parsed_ns == now && fresh.stamp.changed_ns != 0) ++parses_;
  SegmentRead read = fresh.read;
  entries_[std::move(path)] = std::move(fresh);
  return read;
}

}  // namespace qvaudience_target
