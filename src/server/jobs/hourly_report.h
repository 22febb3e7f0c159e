// The hourly job: the bucket rows of finished hours summed into rows of the report `rv_qv_dsp_advanced_reports`.
//
// A run at `now` reports every bucket row up to the end of the hour two hours back (a run at 10:20 takes rows
// up to 08:59:00 and leaves 09:00 for the next run), so a run that was skipped is caught up by the next. An hour
// is reported only once the ledger holds all four of its quarter hours (ledger.h; HourComplete in
// quarter_hours.h): while the 15-minute job has not caught up with a late quarter hour, the hour's rows wait, so
// that each hour is reported in one piece. Rows are summed per hour and group of attributes, the ad id included
// (a NULL ad id counts as 0): request and response rows keep their own ad. Each report row carries the hour's
// start as `datatime`, the country's id and name from `rv_country` (0 and "" when unknown) and the local time of
// the run as `date_created`. The report rows and the deletion of the summed bucket rows are one transaction: on
// any failure nothing is inserted or deleted and the next run tries again. Runs take the roll-up lock
// (rollup_session.h) first.
#pragma once

#include <chrono>

namespace jobs {

// One run of the hourly job as at `now`. Never throws.
void ReportHours(std::chrono::system_clock::time_point now);

}  // namespace jobs
