/*
 * Read stats the path and returns the cached content while the stamp (device, inode, size,
 * modification and change times) still matches. Otherwise it reads the whole file through a
 * descriptor and stores the new entry under the exclusive lock; lookups take only the shared lock.
 */
#include "qvextrafunc/file_cache.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace qvextrafunc {
namespace {

bool SameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

// Closes the descriptor on every way out.
struct Descriptor {
  int fd;
  ~Descriptor() {
    if (fd >= 0) close(fd);
  }
};

}  // namespace

bool FileCache::Stamp::operator==(const Stamp& other) const {
  return device == other.device && inode == other.inode && size == other.size && SameTime(modified, other.modified) &&
         SameTime(changed, other.changed);
}

std::shared_ptr<const std::string> FileCache::Read(const std::string& path) const {
  auto stamp_of = [](const struct stat& st) { return Stamp{st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim}; };
  struct stat st {};
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
  {
    std::shared_lock lock(mutex_);
    auto it = entries_.find(path);
    if (it != entries_.end() && it->second.stamp == stamp_of(st)) return it->second.content;
  }
  // Read through the descriptor and stamp what was read, so a file that changes meanwhile is read again later.
  Descriptor file{open(path.c_str(), O_RDONLY | O_CLOEXEC)};
  // The stamp comes from fstat on the open descriptor, so it describes the file actually read even
  // if the path was replaced after the first stat.
  if (file.fd < 0 || fstat(file.fd, &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
  auto content = std::make_shared<std::string>();
  content->reserve(static_cast<size_t>(st.st_size));
  char buffer[16384];
  while (true) {
    const ssize_t n = read(file.fd, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      return nullptr;
    }
    content->append(buffer, static_cast<size_t>(n));
  }
  std::unique_lock lock(mutex_);
  // When the map is full and the path is new, every entry is dropped: with capacity 1024, the
  // 1025th distinct path empties the map before it is stored.
  if (entries_.size() >= capacity_ && entries_.find(path) == entries_.end()) entries_.clear();
  entries_[path] = Entry{stamp_of(st), content};
  return content;
}

}  // namespace qvextrafunc
