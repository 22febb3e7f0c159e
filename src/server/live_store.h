// The live store of the bid pipelines: MySQL for the exchange account (qvtables), kept in the process for the
// account cache's lifetime; MongoDB for the request and response records (qvmongo); Redis in front of MySQL for
// the cookie-sync preference (qvtables).
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "qvad/bid_store.h"
#include "qvredis/redis_client.h"
#include "qvtables/dsp_account_cache.h"

namespace server {

class LiveBidStore final : public qvad::BidStore {
 public:
  // `cache` must outlive the store; the stores must have been initialised.
  LiveBidStore(const qvredis::RedisClient& cache, std::chrono::milliseconds account_lifetime)
      : cache_(cache), accounts_(account_lifetime) {}

  qvad::ExchangeAccount Account(std::string_view dsp_name, std::string_view key) const override;
  std::unique_ptr<qvad::RecordedRequest> RecordRequest(int64_t dsp_id, const openrtb25::BidRequest& req) const override;
  std::unique_ptr<qvad::RecordedRequest> RecordRequest(int64_t dsp_id, const openrtb3::Request& req) const override;
  std::optional<qvad::ExchangeAccount> KnownAccount(std::string_view dsp_name, std::string_view key) const override;
  void StartRecordRequest(int64_t dsp_id, const openrtb25::BidRequest& req, RecordedThen then,
                          Departing departing) const override;
  void StartRecordRequest(int64_t dsp_id, const openrtb3::Request& req, RecordedThen then,
                          Departing departing) const override;
  std::string UnrecordedBidId(qvad::OpenRtbVersion version) const override;
  std::unique_ptr<qvad::PendingSyncPreference> StartCookieSync(const std::string& cookieid,
                                                               std::function<void()> back) const override;

 private:
  const qvredis::RedisClient& cache_;
  qvtables::DspAccountCache accounts_;
};

}  // namespace server
