// What every roll-up run shares: its MySQL session, holding the lock that lets one run at a time, across all
// bidder instances on one database, write bucket or report rows; and the catch-all around a run.
#pragma once

#include <functional>

#include "qvdb/session.h"

namespace jobs {

// Readies `session` for a run: takes the MySQL named lock of the roll-ups on its connection, waiting up to a few
// minutes for a run that holds it (of this process or another instance), and lets texts longer than their
// column be cut to its width instead of failing the row, so one odd record cannot hold back its quarter hour.
// False, with a log line, when the session is not usable; the lock goes with the session.
bool StartRollUpSession(qvdb::Session& session);

// Runs `run`; a failure thrown out of it is written as "Error occured : " <failure> " Recovered from panic".
void RunRecovering(const std::function<void()>& run) noexcept;

}  // namespace jobs
