/*
 * Raises glibc's mmap threshold to 32 MB and its trim threshold to 128 MB, except in sanitizer
 * builds.
 */
#include "server/large_blocks.h"

#include <cstdlib>  // defines __GLIBC__ on glibc

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace server {

void KeepLargeBlocksInTheHeap() {
#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 128 << 20);
#endif
}

}  // namespace server
