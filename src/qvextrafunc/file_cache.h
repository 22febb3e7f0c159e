// Small text files read through an in-process cache, one entry per path, revalidated by stat on every read: a
// file replaced or changed in place (another size, modification or change time, or inode) is read anew, so an
// operator's edit shows on the next read without any reload. Files that cannot be read are not cached.
//
// Safe for any number of threads; contents are shared, never copied, and stay valid while held.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <ctime>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <unordered_map>

namespace qvextrafunc {

class FileCache {
 public:
  explicit FileCache(size_t capacity = 1024) : capacity_(capacity) {}
  FileCache(const FileCache&) = delete;
  FileCache& operator=(const FileCache&) = delete;

  // The whole content of the regular file at `path`; null when it cannot be read.
  std::shared_ptr<const std::string> Read(const std::string& path) const;

 private:
  struct Stamp {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    timespec changed{};
    bool operator==(const Stamp& other) const;
  };
  struct Entry {
    Stamp stamp;
    std::shared_ptr<const std::string> content;
  };

  const size_t capacity_;
  mutable std::shared_mutex mutex_;
  mutable std::unordered_map<std::string, Entry> entries_;
};

}  // namespace qvextrafunc
