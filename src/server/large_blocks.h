// glibc's malloc maps every block above a threshold (128 KB at first, raised as such blocks are freed) afresh and
// unmaps it when it is freed, and hands the free top of an arena back to the system once it passes twice that
// threshold. A large bid request (a body of up to QV_MAX_INFLATED_BYTES once inflated, lists of up to
// QV_MAX_JSON_VALUES records) then pays a page fault for every 4 KB it touches, on every request: most of its CPU,
// and on a virtual machine several times the work itself. Blocks up to 32 MB are therefore taken from the arenas,
// and up to 128 MB of free memory may stay at an arena's top for the next request. What stays is given back after
// a connection flood or a burst of requests (ReleaseFreeHeapMemory), as before.
#pragma once

namespace server {

// Call once, before the threads start.
void KeepLargeBlocksInTheHeap();

}  // namespace server
