// The 2.5 pipeline's parts as the process runs them: MySQL for the exchange account, MongoDB for the records,
// Redis and MySQL for the cookie-sync preference, the ad searches of each media kind, and the background
// executor for what follows the answer. Stages whose own work is not built yet hand their list on unchanged,
// and media kinds without a search find no ads.
#pragma once

#include "qvad/pipeline25.h"
#include "qvredis/redis_client.h"
#include "settings/settings.h"

namespace qvad {

// `cache` must outlive the parts; the stores must have been initialised.
Pipeline25Parts LiveParts25(const settings::ServerSettings& config, const qvredis::RedisClient& cache);

}  // namespace qvad
