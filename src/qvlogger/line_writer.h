// The process log's writer thread: lines for the log file, standard output and standard error are handed to it
// whole and written in batches, one write per file and batch, each file's lines in the order they were handed
// over. A line waits at most `max_delay`; a caller waits only while `max_pending` bytes are already waiting.
// After Stop every line is written at once by its caller, as before the writer existed.
#pragma once

#include <sys/uio.h>

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "handoff/batch_flusher.h"

namespace qvlogger {

// Lines waiting for the writer, grouped in runs of the same file descriptor. The bytes of every run share one
// text, which keeps its room when cleared (up to a bound): a steady stream of lines costs no allocation.
class PendingLines {
 public:
  void Append(int fd, std::string_view bytes);
  bool empty() const { return text_.empty(); }
  size_t size() const { return text_.size(); }  // waiting bytes
  void clear();
  // Writes every run to its descriptor, in order.
  void WriteOut() const;
  friend void swap(PendingLines& a, PendingLines& b) noexcept;

 private:
  struct Run {
    int fd;
    size_t end;  // the run's bytes end here in text_, and start where the run before it ends
  };
  std::vector<Run> runs_;
  std::string text_;
};

class LineWriter {
 public:
  using Limits = handoff::BatchFlusher<PendingLines>::Limits;
  explicit LineWriter(Limits limits);

  // Writes `bytes` (whole lines) to `fd`: through the writer thread, or at once once it has stopped.
  void Write(int fd, std::string_view bytes);

  // Writes every line handed over so far and ends the thread.
  void Stop() { flusher_.Stop(); }

 private:
  handoff::BatchFlusher<PendingLines> flusher_;
};

// Writes all of `bytes` to `fd`, retrying short writes and interrupted calls; gives up on any other error.
void WriteFully(int fd, std::string_view bytes);
// The same for `parts` in order, in as few calls as the system allows; `parts` is used up.
void WriteFully(int fd, std::span<iovec> parts);

}  // namespace qvlogger
