#include "qvlogger/log.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>

#include "qvlogger/line_writer.h"

namespace qvlogger {
namespace {

std::atomic<int> g_fd{-1};
std::mutex g_path_mutex;
std::string g_path;  // the file g_fd was opened as, for Reopen

std::string_view BaseName(const char* path) {
  std::string_view p(path ? path : "");
  size_t slash = p.rfind('/');
  return slash == std::string_view::npos ? p : p.substr(slash + 1);
}

// Formats the local time of `now` once per second per thread; lines within the same second reuse it.
const char* CachedTimestamp() {
  thread_local time_t cached_second = -1;
  thread_local char text[32];
  time_t now = time(nullptr);
  if (now != cached_second) {
    struct tm local {};
    localtime_r(&now, &local);
    strftime(text, sizeof text, "%Y/%m/%d %H:%M:%S", &local);
    cached_second = now;
  }
  return text;
}

// The writer thread once StartBatching has run; never destroyed, so a late line from any thread finds it (and,
// once it has stopped, writes at once).
std::atomic<LineWriter*> g_writer{nullptr};

// One line, or a run of whole lines, to `fd`: through the writer thread when batching, else in one write of the
// caller's, so lines of concurrent threads never interleave either way.
void Emit(int fd, std::string_view bytes) {
  if (HeldLines::Keep(fd, bytes)) return;
  if (LineWriter* writer = g_writer.load(std::memory_order_acquire)) {
    writer->Write(fd, bytes);
  } else {
    WriteFully(fd, bytes);
  }
}

// Whether any of the eight bytes of `word` may need escaping: a C0 control, DEL or 0xc2 (the lead byte of the
// C1 controls in UTF-8). Exact per word, so most lines are passed over eight bytes at a time.
constexpr bool MayNeedEscape(uint64_t word) {
  constexpr uint64_t kOnes = 0x0101010101010101ull;
  constexpr uint64_t kHighs = 0x8080808080808080ull;
  const auto has_zero = [](uint64_t v) { return ((v - kOnes) & ~v & kHighs) != 0; };
  const bool below_space = ((word - kOnes * 0x20) & ~word & kHighs) != 0;
  return below_space || has_zero(word ^ (kOnes * 0x7f)) || has_zero(word ^ (kOnes * 0xc2));
}

// The position, from `from` on, of the first byte of `text` that may need escaping; text.size() when none.
size_t PlainBytes(std::string_view text, size_t from) {
  size_t i = from;
  for (; i + 8 <= text.size(); i += 8) {
    uint64_t word;
    std::memcpy(&word, text.data() + i, sizeof word);
    if (MayNeedEscape(word)) break;
  }
  for (; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7f || c == 0xc2) return i;
  }
  return i;
}

// The message escaped, then the line feed that ends it; a message that already ends in one keeps only that one.
void AppendLineEnd(std::string& buffer, std::string_view message) {
  if (!message.empty() && message.back() == '\n') message.remove_suffix(1);
  AppendEscapedControls(buffer, message);
  buffer += '\n';
}

}  // namespace

std::string WorkspaceDir() {
  const char* workspace = getenv("QV_WORKSPACE");
  if (workspace && *workspace) return workspace;
  const char* home = getenv("HOME");
  return std::string(home && *home ? home : ".") + "/tavelund_workspace";
}

std::string LogFilePath() { return WorkspaceDir() + "/log/dspdefault.log"; }

namespace {

int OpenForAppending(const std::string& path, std::string& error) {
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
  if (fd < 0) error = "open " + path + ": " + strerror(errno);
  return fd;
}

}  // namespace

bool Open(const std::string& path, std::string& error) {
  int fd = OpenForAppending(path, error);
  if (fd < 0) return false;
  std::lock_guard<std::mutex> lock(g_path_mutex);
  g_path = path;
  int old = g_fd.exchange(fd);
  if (old >= 0) close(old);
  return true;
}

bool Reopen(std::string& error) {
  std::lock_guard<std::mutex> lock(g_path_mutex);
  const int current = g_fd.load();
  if (current < 0) {
    error = "no log file is open";
    return false;
  }
  int fd = OpenForAppending(g_path, error);
  if (fd < 0) return false;
  // The new file takes the number of the old one in one step: lines queued with that number, and lines written
  // at this moment, reach one file or the other whole, and none is lost.
  const bool swapped = dup3(fd, current, O_CLOEXEC) >= 0;
  if (!swapped) error = "dup3 " + g_path + ": " + strerror(errno);
  close(fd);
  return swapped;
}

std::string Timestamp() { return CachedTimestamp(); }

namespace {
thread_local HeldLines* t_held = nullptr;
}  // namespace

HeldLines::HeldLines() { t_held = this; }

HeldLines::~HeldLines() {
  if (t_held == this) t_held = nullptr;
}

void HeldLines::Release() {
  if (t_held != this) return;
  t_held = nullptr;
  for (const Run& run : runs_) Emit(run.fd, run.bytes);
  runs_.clear();
}

bool HeldLines::Keep(int fd, std::string_view bytes) {
  HeldLines* held = t_held;
  if (held == nullptr) return false;
  if (held->runs_.empty() || held->runs_.back().fd != fd) held->runs_.push_back(Run{fd, {}});
  held->runs_.back().bytes.append(bytes);
  return true;
}

void StartBatching(std::chrono::microseconds max_delay) {
  static std::once_flag once;
  std::call_once(once, [max_delay] {
    LineWriter::Limits limits;
    limits.flush_at = 64 * 1024;
    limits.max_delay = max_delay;
    limits.max_pending = 16 << 20;  // a stuck disk slows the loggers down instead of filling the memory
    limits.thread_name = "qv-log";
    g_writer.store(new LineWriter(limits), std::memory_order_release);
    std::atexit(StopBatching);
  });
}

void StopBatching() {
  if (LineWriter* writer = g_writer.load(std::memory_order_acquire)) writer->Stop();
}

void WriteLine(const char* file, int line, std::string_view message) {
  thread_local std::string buffer;
  buffer.clear();
  buffer += CachedTimestamp();
  buffer += ' ';
  buffer += BaseName(file);
  buffer += ':';
  char digits[16];
  auto [end, ec] = std::to_chars(digits, digits + sizeof digits, line);
  buffer.append(digits, end);
  buffer += ": ";
  AppendLineEnd(buffer, message);

  int fd = g_fd.load(std::memory_order_acquire);
  if (fd < 0) fd = STDERR_FILENO;
  // O_APPEND places the line at the end atomically.
  Emit(fd, buffer);
}

void PrintLine(std::string_view message) {
  thread_local std::string buffer;
  buffer.clear();
  AppendLineEnd(buffer, message);
  Emit(STDOUT_FILENO, buffer);
}

void PrintErrorLine(std::string_view message) {
  thread_local std::string buffer;
  buffer.assign(CachedTimestamp());
  buffer += ' ';
  AppendLineEnd(buffer, message);
  Emit(STDERR_FILENO, buffer);
}

namespace {

struct ThreadMessageBuffer {
  std::string text;
  bool in_use = false;
};

thread_local ThreadMessageBuffer t_message;

}  // namespace

ComposedMessage::ComposedMessage() : text_(&own_) {
  if (!t_message.in_use) {
    t_message.in_use = true;
    t_message.text.clear();
    text_ = &t_message.text;
    borrowed_ = true;
  }
}

ComposedMessage::~ComposedMessage() {
  if (borrowed_) t_message.in_use = false;
}

void AppendEscapedControls(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  size_t plain_from = 0;
  for (size_t i = PlainBytes(text, 0); i < text.size(); i = PlainBytes(text, i + 1)) {
    const auto c = static_cast<unsigned char>(text[i]);
    const bool c1 = c == 0xc2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) <= 0x9f &&
                    static_cast<unsigned char>(text[i + 1]) >= 0x80;
    if (c == 0xc2 && !c1) continue;
    out.append(text, plain_from, i - plain_from);
    if (c1) {
      const auto code = static_cast<unsigned char>(text[++i]);
      out += "\\u00";
      out += kHex[code >> 4];
      out += kHex[code & 0xf];
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 0xf];
    }
    plain_from = i + 1;
  }
  out.append(text, plain_from, text.size() - plain_from);
}

void AppendDouble(std::string& out, double value) {
  if (value != value) {
    out += "NaN";
    return;
  }
  if (value == __builtin_inf()) {
    out += "+Inf";
    return;
  }
  if (value == -__builtin_inf()) {
    out += "-Inf";
    return;
  }
  // Shortest digits, then choose plain or exponent form: exponent form below 1e-4 and from 1e6 on, as in "1e+06".
  char sci[64];
  auto [end, ec] = std::to_chars(sci, sci + sizeof sci, value, std::chars_format::scientific);
  std::string_view s(sci, static_cast<size_t>(end - sci));
  size_t e = s.find('e');
  int exponent = 0;
  std::from_chars(s.data() + e + 1 + (s[e + 1] == '+' ? 1 : 0), s.data() + s.size(), exponent);
  if (exponent < -4 || exponent >= 6) {
    out.append(s.substr(0, e));
    out += 'e';
    out += exponent < 0 ? '-' : '+';
    int magnitude = exponent < 0 ? -exponent : exponent;
    if (magnitude < 10) out += '0';
    out += std::to_string(magnitude);
    return;
  }
  char plain[400];
  auto [pend, pec] = std::to_chars(plain, plain + sizeof plain, value, std::chars_format::fixed);
  out.append(plain, pend);
}

}  // namespace qvlogger
