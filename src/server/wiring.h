// The composition root's binding of the bid pipelines: the live store (live_store.h), stages and VAST builder
// (live_stages.h), and the values the bids' URLs are made of, as one set of pipeline parts.
#pragma once

#include "qvad/pipeline_parts.h"
#include "qvredis/redis_client.h"
#include "server/live_stages.h"
#include "server/live_store.h"
#include "settings/settings.h"

namespace server {

// Everything the bid pipelines run on in the process. `cache` must outlive it; the stores must have been
// initialised. Not copyable: the parts point into it.
class Wiring {
 public:
  Wiring(const settings::Settings& config, const qvredis::RedisClient& cache);
  Wiring(const Wiring&) = delete;
  Wiring& operator=(const Wiring&) = delete;

  const qvad::PipelineParts& parts() const { return parts_; }

 private:
  LiveBidStore store_;
  LiveStages stages_;
  LiveVastBuilder vast_;
  qvad::PipelineParts parts_;
};

}  // namespace server
