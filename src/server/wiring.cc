/*
 * Builds the live store, stages and VAST builder from the settings, then points the pipeline parts
 * at them along with the URL bases and notice secret.
 */
#include "server/wiring.h"

namespace server {

Wiring::Wiring(const settings::Settings& config, const qvredis::RedisClient& cache)
    : store_(cache, config.server.account_cache), stages_(config.files, cache), vast_(config, cache) {
  parts_.bases = qvmarkup::UrlBases::ForHost(config.server.public_host, config.server.public_port);
  parts_.notice_secret = config.server.notice_secret;
  parts_.store = &store_;
  parts_.stages = &stages_;
  parts_.vast = &vast_;
}

}  // namespace server
