/*
 * Tracks, per thread, whether a JobTimeLimit scope is open, and picks the call limits from that.
 */
#include "qvdb/time_limit.h"

#include <algorithm>
#include <utility>

namespace qvdb {
namespace {

thread_local bool in_job = false;

}  // namespace

// Saving the previous flag lets nested scopes end without clearing an outer one's.
JobTimeLimit::JobTimeLimit() : outer_(std::exchange(in_job, true)) {}

JobTimeLimit::~JobTimeLimit() { in_job = outer_; }

bool JobTimeLimit::Here() { return in_job; }

CallLimits LimitsHere(const settings::MysqlSettings& settings) {
  if (in_job) return {settings.connect_timeout, settings.io_timeout};
  return {std::min(settings.connect_timeout, settings.request_timeout), settings.request_timeout};
}

}  // namespace qvdb
