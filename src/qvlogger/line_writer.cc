#include "qvlogger/line_writer.h"

#include <limits.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace qvlogger {

void WriteFully(int fd, std::span<iovec> parts) {
  while (!parts.empty()) {
    const int count = static_cast<int>(std::min<size_t>(parts.size(), IOV_MAX));
    ssize_t n = writev(fd, parts.data(), count);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    // Past what was written: whole parts dropped, the first one left cut at its front.
    while (!parts.empty() && static_cast<size_t>(n) >= parts.front().iov_len) {
      n -= static_cast<ssize_t>(parts.front().iov_len);
      parts = parts.subspan(1);
    }
    if (!parts.empty()) {
      parts.front().iov_base = static_cast<char*>(parts.front().iov_base) + n;
      parts.front().iov_len -= static_cast<size_t>(n);
    }
  }
}

void WriteFully(int fd, std::string_view bytes) {
  iovec part{const_cast<char*>(bytes.data()), bytes.size()};
  WriteFully(fd, std::span<iovec>(&part, 1));
}

void PendingLines::Append(int fd, std::string_view bytes) {
  if (runs_.empty() || runs_.back().fd != fd) runs_.push_back({fd, text_.size()});
  text_ += bytes;
  runs_.back().end = text_.size();
}

void PendingLines::clear() {
  // A burst may have grown the text far beyond the usual batch: that room is given back.
  constexpr size_t kKeptRoom = 1 << 20;
  runs_.clear();
  if (text_.capacity() > kKeptRoom) {
    std::string().swap(text_);
  } else {
    text_.clear();
  }
}

// Each file a batch goes to gets its runs in one writev. A file that several of the batch's descriptors lead to
// (standard output and standard error sent to one place) gets its runs one write at a time, in the order they
// came, so that its lines stay in order across those descriptors.
void PendingLines::WriteOut() const {
  struct Target {
    int fd;
    dev_t device;
    ino_t inode;
    bool shared = false;  // another of the batch's descriptors leads to the same file
  };
  std::vector<Target> targets;  // one for each descriptor in the batch, usually one to three
  for (const Run& run : runs_) {
    if (std::any_of(targets.begin(), targets.end(), [&](const Target& t) { return t.fd == run.fd; })) continue;
    struct stat about {};
    // Not known: taken as a file of its own.
    const bool known = fstat(run.fd, &about) == 0;
    Target target{run.fd, known ? about.st_dev : 0, known ? about.st_ino : static_cast<ino_t>(0)};
    for (Target& other : targets) {
      if (known && other.device == target.device && other.inode == target.inode && other.inode != 0) {
        other.shared = target.shared = true;
      }
    }
    targets.push_back(target);
  }

  const std::string_view text(text_);
  auto shared = [&](int fd) {
    return std::any_of(targets.begin(), targets.end(), [&](const Target& t) { return t.fd == fd && t.shared; });
  };
  size_t from = 0;
  for (const Run& run : runs_) {
    if (shared(run.fd)) WriteFully(run.fd, text.substr(from, run.end - from));
    from = run.end;
  }
  std::vector<iovec> parts;
  for (const Target& target : targets) {
    if (target.shared) continue;
    parts.clear();
    from = 0;
    for (const Run& run : runs_) {
      if (run.fd == target.fd) parts.push_back({const_cast<char*>(text.data() + from), run.end - from});
      from = run.end;
    }
    WriteFully(target.fd, parts);
  }
}

void swap(PendingLines& a, PendingLines& b) noexcept {
  a.runs_.swap(b.runs_);
  a.text_.swap(b.text_);
}

namespace {

handoff::BatchFlusher<PendingLines>::Limits Named(handoff::BatchFlusher<PendingLines>::Limits limits) {
  limits.thread_name = "qv-log";
  return limits;
}

}  // namespace

LineWriter::LineWriter(Limits limits) : flusher_(Named(limits), [](PendingLines& lines) { lines.WriteOut(); }) {}

void LineWriter::Write(int fd, std::string_view bytes) {
  if (!flusher_.Add([&](PendingLines& pending) { pending.Append(fd, bytes); })) WriteFully(fd, bytes);
}

}  // namespace qvlogger
