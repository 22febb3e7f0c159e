// Process log: one file shared by the whole process.
//
// Every line is "yyyy/mm/dd hh:mm:ss file.cc:123: message\n" in local time. A line reaches the file whole, in
// an append-mode write, so lines from concurrent threads never interleave. Until StartBatching each line is
// its caller's own write; from then on one writer thread writes the lines of all callers in batches, in the
// order they were written, a few milliseconds later at most, and everything at StopBatching or exit.
// Messages carry outside text (request ids, stored markup), so every line written here, to the log file, standard
// output or standard error, has its control characters escaped: no input can start a line of its own or send
// terminal commands.
// The log is opened once at start-up and never closed; Reopen (on SIGHUP) starts a new file under the same name
// after the old one has been moved away, as log rotation expects.
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>
#include <vector>

#include "qvlogger/text_form.h"

namespace qvlogger {

// The workspace directory: $QV_WORKSPACE, or $HOME/tavelund_workspace when that is empty.
std::string WorkspaceDir();

// "<workspace>/log/dspdefault.log".
std::string LogFilePath();

// Opens (creating when missing, mode 0666 less the umask) the log file for appending and makes it the process
// log. The "log" folder is not created. Returns false and fills `error` when the file cannot be opened.
bool Open(const std::string& path, std::string& error);

// Opens the log file's path anew (creating it when missing) and writes every later line there, for log rotation:
// lines already handed over but not yet written go to the new file, no line is lost or split. Returns false and
// fills `error` when the path cannot be opened (then the lines go on to the old file).
bool Reopen(std::string& error);

// Writes one line. `file` is the source path of the writer; only its base name is written. One line feed at the
// end of `message` is taken as the end of the line.
void WriteLine(const char* file, int line, std::string_view message);

// Appends `text` with its control characters escaped: line feed, carriage return and tab as \n, \r and \t, the
// other C0 controls and DEL as \x1b-style bytes, the C1 controls (U+0080 to U+009F, UTF-8 encoded) as \u0085.
// Everything else, backslashes and other UTF-8 included, is appended unchanged.
void AppendEscapedControls(std::string& out, std::string_view text);

// Hands every later line (log file, standard output, standard error) to one writer thread that writes them in
// batches; a line waits at most `max_delay`. Once per process; the first call wins.
void StartBatching(std::chrono::microseconds max_delay = std::chrono::milliseconds(2));

// Writes every line handed over so far and ends the writer thread; later lines are written by their callers at
// once. Runs by itself at exit; call it before a way out that skips exit handlers.
void StopBatching();

// "yyyy/mm/dd hh:mm:ss" of the current local time, as at the start of every log line.
std::string Timestamp();

namespace log_detail {

// Operands that are their own text form, written without being copied into a message first.
template <typename T>
inline constexpr bool kIsText = std::is_same_v<T, std::string> || std::is_same_v<T, std::string_view> ||
                                (std::is_array_v<T> && std::is_same_v<std::remove_extent_t<T>, char>);

}  // namespace log_detail

// The text of a message while it is composed: the calling thread's own buffer, emptied, so that a log line
// costs no allocation of its own once the buffer has grown; a fresh text when that buffer is already in use
// (an operand whose text form writes a log line itself).
class ComposedMessage {
 public:
  ComposedMessage();
  ~ComposedMessage();
  ComposedMessage(const ComposedMessage&) = delete;
  ComposedMessage& operator=(const ComposedMessage&) = delete;

  std::string& text() { return *text_; }

 private:
  std::string own_;
  std::string* text_;
  bool borrowed_ = false;
};

// A line of operands: each operand in its text form, one blank between every two.
template <typename... Args>
void LogOperands(const char* file, int line, const Args&... args) {
  if constexpr (sizeof...(Args) == 1 && (log_detail::kIsText<Args> && ...)) {
    WriteLine(file, line, std::string_view(args...));
  } else {
    ComposedMessage message;
    bool first = true;
    ((message.text() += (first ? "" : " "), first = false, AppendText(message.text(), args)), ...);
    WriteLine(file, line, message.text());
  }
}

// A formatted line: "%s" and "%v" in `format` take the next argument's text form; "%%" is a percent sign.
template <typename... Args>
void LogFormat(const char* file, int line, std::string_view format, const Args&... args) {
  ComposedMessage message;
  FormatInto(message.text(), format, args...);
  WriteLine(file, line, message.text());
}

// Holds back the lines (log file, standard output, standard error) this thread writes while it is alive, for
// work that may be dropped and done again elsewhere, whose lines must then be written once: Release hands them
// on in their order, and a HeldLines let go without Release drops them. One at a time per thread.
class HeldLines {
 public:
  HeldLines();
  ~HeldLines();
  HeldLines(const HeldLines&) = delete;
  HeldLines& operator=(const HeldLines&) = delete;

  // Hands on every line held so far, as written, and holds no more.
  void Release();

  // For the log itself: keeps `bytes` (whole lines) for `fd` when the calling thread holds its lines.
  static bool Keep(int fd, std::string_view bytes);

 private:
  struct Run {
    int fd;
    std::string bytes;  // consecutive lines for one fd
  };
  std::vector<Run> runs_;
};

// A debug line on standard output (not the log): `message` and a line feed, in one write.
void PrintLine(std::string_view message);

// A line on standard error: the timestamp, a blank, `message` and a line feed, in one write.
void PrintErrorLine(std::string_view message);

// A debug line of operands on standard output: each operand in its text form, one blank between every two.
template <typename... Args>
void PrintOperands(const Args&... args) {
  PrintLine(Text(args...));
}

}  // namespace qvlogger

#define QV_LOG(...) ::qvlogger::LogOperands(__FILE__, __LINE__, __VA_ARGS__)
#define QV_LOGF(...) ::qvlogger::LogFormat(__FILE__, __LINE__, __VA_ARGS__)
