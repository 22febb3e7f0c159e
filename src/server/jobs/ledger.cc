/*
 * Reads the ledger's quarter hours in a range into a set of wall times, parsed back from the
 * padded texts that MySQL returns.
 */
#include "server/jobs/ledger.h"

#include <string>

#include "qvdb/qvdb.h"
#include "qvlogger/log.h"

namespace jobs {

bool ReadLedger(WallTime first, WallTime last, std::set<WallTime>& finished) {
  auto [rows, err] = qvdb::DbQuery("SELECT quarter_hour FROM rv_qorv_rollup_ledger WHERE quarter_hour BETWEEN ? AND ?",
                                   PaddedText(first), PaddedText(last));
  if (err) return false;  // logged by DbQuery
  while (rows.Next()) {
    std::string text;
    WallTime quarter;
    // Only rows that scan and parse as a padded text are added; any other row is passed over, so
    // its quarter hour reads as not finished.
    if (!rows.Scan(text) && ParsePaddedText(text, quarter)) finished.insert(quarter);
  }
  if (rows.Err()) QV_LOG(rows.Err());
  return !rows.Err();
}

}  // namespace jobs
