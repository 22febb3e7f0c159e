#include "qvlogger/line_writer.h"

#include <unistd.h>

#include <cerrno>

namespace qvlogger {

void WriteFully(int fd, std::string_view bytes) {
  const char* data = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
    ssize_t n = write(fd, data, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    data += n;
    left -= static_cast<size_t>(n);
  }
}

void PendingLines::Append(int fd, std::string_view bytes) {
  if (runs_.empty() || runs_.back().fd != fd) runs_.push_back({fd, {}});
  runs_.back().text += bytes;
  bytes_ += bytes.size();
}

void PendingLines::clear() {
  runs_.clear();
  bytes_ = 0;
}

void PendingLines::WriteOut() const {
  for (const Run& run : runs_) WriteFully(run.fd, run.text);
}

void swap(PendingLines& a, PendingLines& b) noexcept {
  a.runs_.swap(b.runs_);
  std::swap(a.bytes_, b.bytes_);
}

namespace {

BatchFlusher<PendingLines>::Limits Named(BatchFlusher<PendingLines>::Limits limits) {
  limits.thread_name = "qv-log";
  return limits;
}

}  // namespace

LineWriter::LineWriter(Limits limits) : flusher_(Named(limits), [](PendingLines& lines) { lines.WriteOut(); }) {}

void LineWriter::Write(int fd, std::string_view bytes) {
  if (!flusher_.Add([&](PendingLines& pending) { pending.Append(fd, bytes); })) WriteFully(fd, bytes);
}

}  // namespace qvlogger
