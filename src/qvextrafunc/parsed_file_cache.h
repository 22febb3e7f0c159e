// Files read and parsed once and kept in the process, so that no thread that must not wait reads or parses a
// file: the bid path's segment and ads.txt files.
//
// Get(path) answers from what is kept. A file not kept yet is read and parsed by the first caller that needs it,
// while the others asking for it meanwhile wait for that one parse; a caller inside a RefuseStoreCalls scope (an I/O
// thread trying a request) is refused instead, as a store call is there, so that the request moves to a thread
// where waiting is allowed. A kept file is checked again (identity, size and change time, by stat) once
// `recheck_after` has passed since its last check: the check and, when the file changed, its parse run on the
// cache's own thread, one file at a time, while every caller goes on getting the copy it had until the new one
// replaces it. A parse of a file that had changed within 50 ms before it is trusted for 50 ms only, so that a
// rewrite leaving the stat as it was (within the kernel's time stamp resolution) is still seen.
//
// Bounds: at most `max_files` files and `max_weight` in all (what the parser says a file costs: ids, bytes);
// beyond either the least recently asked-for files go (a file heavier than the bound is kept, alone). A file no
// caller has asked for in `idle_after` is dropped. A file that cannot be read or parsed is kept as its error and
// checked again like any other.
//
// Safe for any number of threads. Parsed values are shared, never copied, and stay valid while held.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>

namespace qvextrafunc {

// One file as parsed.
struct ParsedFile {
  std::shared_ptr<const void> value;  // what the parser made; null when the file cannot be read or parsed
  size_t weight = 0;                  // what it costs against the cache's bound
  std::string error;                  // why there is no value
};

struct FileCacheLimits {
  size_t max_files = 256;
  size_t max_weight = std::numeric_limits<size_t>::max();
  std::chrono::milliseconds recheck_after{500};
  std::chrono::milliseconds idle_after{600'000};
};

class ParsedFileCache {
 public:
  // Reads and parses the file at a path; called with no lock held, on the calling thread or the cache's own.
  using Parser = std::function<ParsedFile(const std::string& path)>;

  // `thread_name` names the cache's thread (handoff/thread_name.h).
  ParsedFileCache(Parser parser, FileCacheLimits limits, const char* thread_name);
  ~ParsedFileCache();
  ParsedFileCache(const ParsedFileCache&) = delete;
  ParsedFileCache& operator=(const ParsedFileCache&) = delete;

  // The file at `path` as kept (or as parsed now); null only when the caller may not wait and it is not kept
  // (the refusal is noted in the caller's RefuseStoreCalls scope).
  std::shared_ptr<const ParsedFile> Get(const std::string& path) const;

  // For tests and benchmarks: files parsed so far, files kept and their weight.
  uint64_t parses() const { return parses_.load(std::memory_order_relaxed); }
  size_t files() const;
  size_t weight() const;

 private:
  struct Stamp {
    uint64_t device = 0, inode = 0, size = 0;
    int64_t changed_ns = 0;
    bool operator==(const Stamp&) const = default;
  };
  struct Entry {
    std::shared_ptr<const ParsedFile> file;  // null while its first parse runs
    Stamp stamp;                             // of the file parsed; zero when it could not be found
    int64_t parsed_wall_ns = 0;              // wall-clock time just before the stat of the parse
    int64_t checked_ns = 0;                  // steady time just before the last stat
    int64_t used_ns = 0;                     // steady time of the last Get
    bool check_queued = false;
  };
  // What one check found: a new parse in `file`, or the kept one still good (`file` null).
  struct Check {
    std::shared_ptr<const ParsedFile> file;
    Stamp stamp;
    int64_t parsed_wall_ns = 0;
    int64_t checked_ns = 0;
  };

  Check Load(const std::string& path, const Entry* known) const;
  void Install(Entry& entry, Check check) const;  // under the lock
  void Evict(const std::string& keep) const;      // under the lock
  void DropIdle(int64_t now) const;               // under the lock
  void RunChecks();

  const Parser parser_;
  const size_t max_files_;
  const size_t max_weight_;
  const int64_t recheck_ns_;
  const int64_t idle_ns_;

  mutable std::mutex mutex_;
  mutable std::condition_variable loaded_;  // a first parse finished
  mutable std::condition_variable work_;    // a check was queued, or the cache stops
  mutable std::unordered_map<std::string, Entry> entries_;
  mutable std::deque<std::string> queue_;  // paths to check on the cache's thread
  mutable size_t weight_ = 0;
  mutable std::atomic<uint64_t> parses_{0};
  bool stop_ = false;
  std::thread thread_;
};

}  // namespace qvextrafunc
