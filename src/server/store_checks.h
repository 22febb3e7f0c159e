// At start every store is tried once, so that a wrong address or password shows at once, with the setting to
// check, instead of as a bidder that starts and then answers every bid {"nbr":1}. The bidder starts either way:
// a store may come up after it.
#pragma once

#include <string>
#include <vector>

#include "qvredis/error.h"
#include "settings/settings.h"

namespace server {

// One line for every store that refuses the login or cannot be reached, naming the settings to check (never a
// password); none when all three answer. MySQL and MongoDB are tried here, side by side; Redis has been pinged
// already by its start-up (`redis_ping` is that PING's outcome).
std::vector<std::string> StoreProblems(const settings::Settings& config, const qvredis::Error& redis_ping);

// StoreProblems, each line written to standard error and to the log.
void ReportStoreProblems(const settings::Settings& config, const qvredis::Error& redis_ping);

}  // namespace server
