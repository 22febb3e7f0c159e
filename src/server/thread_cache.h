// glibc's malloc keeps a small cache of freed blocks per thread: seven blocks of each size by default. A bid
// request allocates and frees a few hundred small blocks of the same few sizes (the decoded request's texts and
// lists, the answer's parts), so that cache overflows at once and most of its frees and allocations go to the
// shared arenas instead. A larger cache takes about a tenth off the CPU of a bid request. Its size is a glibc
// tunable, read from GLIBC_TUNABLES only when a program starts, so the server starts itself once more with it
// set, before it does anything else; one the operator has set stays as it is.
#pragma once

#include <optional>
#include <string>

namespace server {

// Blocks of each size the cache keeps per thread. At most 64 sizes (up to about 1 KB) are cached, so a thread
// holds a few MB at worst.
inline constexpr int kThreadCacheBlocks = 128;

// The GLIBC_TUNABLES value to start with, given the current one (null when unset); nullopt when it names the
// thread cache's size already.
std::optional<std::string> TunablesWithThreadCache(const char* current);

// Starts this program again (same process id, same arguments) with the thread cache's size set, unless it is set
// already; returns only when it is, or when starting again failed (the server then runs with glibc's default).
// `before_restart`, when given, runs just before the new start: for what the libraries set up as the program
// loaded and keyed on the process id, which the new start would find taken.
void StartWithThreadCache(char** argv, void (*before_restart)() = nullptr);

}  // namespace server
