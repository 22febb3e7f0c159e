// The ledger of finished quarter hours, `rv_qorv_rollup_ledger`: the 15-minute job writes a quarter hour's row in
// the transaction of its bucket rows, so a quarter hour in the ledger has all of its bucket rows, and one not in it
// has none yet. Both jobs read it under the roll-up lock (rollup_session.h).
#pragma once

#include <set>

#include "server/jobs/wall_clock.h"

namespace jobs {

// Adds to `finished` the quarter hours from `first` to `last` (both included) that the ledger holds. False when
// the ledger cannot be read (logged).
bool ReadLedger(WallTime first, WallTime last, std::set<WallTime>& finished);

}  // namespace jobs
