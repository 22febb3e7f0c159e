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

void PendingLines::WriteOut() const {
  size_t from = 0;
  for (const Run& run : runs_) {
    WriteFully(run.fd, std::string_view(text_).substr(from, run.end - from));
    from = run.end;
  }
}

void swap(PendingLines& a, PendingLines& b) noexcept {
  a.runs_.swap(b.runs_);
  a.text_.swap(b.text_);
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
