// The 15-minute job: the request and response records of each due quarter hour grouped into bucket rows of
// `rv_qorv_data_bkt_migration`.
//
// A run rolls up every quarter hour of the last day that is due (quarter_hours.h) and not yet in the ledger
// `rv_qorv_rollup_ledger`, oldest first, so runs that were skipped, a restart or a daylight-saving change lose
// nothing, and none is rolled up twice. Each quarter hour's bucket rows and its ledger row are written in one
// transaction: a failure (an aggregation, an insert) leaves nothing of that quarter hour behind, is logged,
// and the next run tries it again. A MongoDB server that cannot be reached ends the run. Runs of every bidder
// instance take the roll-up lock (rollup_session.h) first.
//
// Each bucket row carries the quarter hour's bucket text as `datatime`, the age (the quarter hour's year less
// the year of birth; 0 without a year of birth) and the UTC time of the run as `date_created`. "called" is
// written to standard output for every response group.
#pragma once

#include <chrono>

namespace jobs {

// One run of the 15-minute job as at `now`. Never throws.
void RollUpQuarterHours(std::chrono::system_clock::time_point now);

}  // namespace jobs
