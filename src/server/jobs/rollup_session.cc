#include "server/jobs/rollup_session.h"

#include <exception>

#include "qvlogger/log.h"

namespace jobs {

bool StartRollUpSession(qvdb::Session& session) {
  if (session.error()) return false;  // logged when the connection failed
  qvdb::NullInt64 taken;
  qvdb::Error error = session.QueryNumber(
      "SET SESSION sql_mode = REPLACE(REPLACE(@@SESSION.sql_mode, 'STRICT_TRANS_TABLES', ''), "
      "'STRICT_ALL_TABLES', '')",
      taken);  // no row
  // Long enough for a run of the other job to finish; a run that gives up is caught up by the next one.
  if (!error) error = session.QueryNumber("SELECT GET_LOCK('tavelund_dsp_rollups', 300)", taken);
  if (error) {
    QV_LOG(error);
    return false;
  }
  if (!taken.Valid || taken.Int64 != 1) {
    QV_LOG("Roll-up run skipped: another run holds the roll-up lock");
    return false;
  }
  return true;
}

void RunRecovering(const std::function<void()>& run) noexcept {
  try {
    try {
      run();
    } catch (const std::exception& failure) {
      QV_LOG("Error occured : ", failure.what(), " Recovered from panic");
    } catch (...) {
      QV_LOG("Error occured : ", "unknown failure", " Recovered from panic");
    }
  } catch (...) {
    // Not even the log line could be written.
  }
}

}  // namespace jobs
