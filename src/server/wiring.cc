#include "server/wiring.h"

namespace server {

Wiring::Wiring(const settings::ServerSettings& config, const qvredis::RedisClient& cache)
    : store_(cache, config.account_cache), stages_(cache) {
  parts_.bases = qvmarkup::UrlBases::ForHost(config.public_host);
  parts_.notice_secret = config.notice_secret;
  parts_.store = &store_;
  parts_.stages = &stages_;
  parts_.vast = &vast_;
}

}  // namespace server
