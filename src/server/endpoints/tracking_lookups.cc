// The store lookups of the tracking endpoints, each behind an in-process cache of definite answers.
#include <chrono>
#include <string>

#include "qvextrafunc/local_cache.h"
#include "qvtables/dsp_account.h"
#include "server/endpoints/tracking_endpoints.h"

namespace server {
namespace {

constexpr std::chrono::seconds kLifetime{60};
// Ids come from outside: no more entries than this are kept (local_cache.h).
constexpr size_t kMaxEntries = 100'000;

std::optional<double> AdminShare(int64_t dsp_id) {
  static qvextrafunc::LocalCache<double> shares({.capacity = kMaxEntries, .lifetime = kLifetime});
  const std::string key = std::to_string(dsp_id);
  if (auto share = shares.Find(key)) return *share;
  qvtables::DspLookup lookup = qvtables::LookupDspAccount("", "", dsp_id);
  if (lookup.err) return std::nullopt;  // a failed read: the notice is counted once it can be read
  shares.Put(key, lookup.account.Admin_share);
  return lookup.account.Admin_share;
}

}  // namespace

TrackingEndpoints LiveTrackingEndpoints(const settings::ServerSettings& config) {
  TrackingEndpoints endpoints;
  endpoints.notice_secret = config.notice_secret;
  endpoints.public_host = config.public_host;
  endpoints.admin_share = AdminShare;
  return endpoints;
}

}  // namespace server
