#include "server/thread_cache.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace server {
namespace {

constexpr const char* kTunable = "glibc.malloc.tcache_count";

}  // namespace

std::optional<std::string> TunablesWithThreadCache(const char* current) {
  std::string value = current ? current : "";
  if (value.find(kTunable) != std::string::npos) return std::nullopt;
  if (!value.empty()) value += ':';
  value += kTunable;
  value += '=';
  value += std::to_string(kThreadCacheBlocks);
  return value;
}

void StartWithThreadCache(char** argv, void (*before_restart)()) {
#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
  const char* current = std::getenv("GLIBC_TUNABLES");
  const std::optional<std::string> wanted = TunablesWithThreadCache(current);
  if (!wanted) return;
  // The program's own path, not /proc/self/exe: the process takes its name from the file started.
  char path[4096];
  const ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
  if (length <= 0 || static_cast<size_t>(length) >= sizeof(path) - 1) return;
  path[length] = '\0';
  const std::string previous = current ? current : "";
  if (setenv("GLIBC_TUNABLES", wanted->c_str(), 1) != 0) return;
  if (before_restart) before_restart();
  execv(path, argv);
  // Not started again: carry on as we are, with the environment as it came.
  if (current) {
    setenv("GLIBC_TUNABLES", previous.c_str(), 1);
  } else {
    unsetenv("GLIBC_TUNABLES");
  }
#else
  (void)argv;  // the sanitizers bring their own allocator
  (void)before_restart;
#endif
}

}  // namespace server
