// Whether a campaign qualifies on its view settings: an active row of rv_campaigns (`status` 0, `budget_status`
// 0, the state the ad searches require) with a view percent above 50.
//
// The settings are read through an in-process cache of definite answers (60 s for settings loaded from MySQL,
// a second for a copy read from Redis), then Redis under "qvm" + the campaign id (the record Ccamp, 60 s), then
// MySQL: a change in the database shows within 61 s. A campaign without a qualifying row is cached as 0 and 0, so
// it stays disqualified from the cache; a failed query disqualifies for this lookup only and is cached nowhere.
// A NULL view time reads as 0. Log lines: "Key expired or error in getting redis key: " and
// "Error in setting redis key: " with the Redis error; a failed query writes its error.
#pragma once

#include <cstdint>

#include "json/fields.h"
#include "qvredis/redis_client.h"

namespace qvmetric {

// The cached view settings of one campaign.
struct Ccamp {
  int64_t View_percent = 0;
  int64_t View_time = 0;

  QV_RECORD_FIELDS(Ccamp, QV_FIELD(View_percent, "View_percent", qvjson::kAlways),
                   QV_FIELD(View_time, "View_time", qvjson::kAlways))
};

class CampaignViews {
 public:
  virtual ~CampaignViews() = default;
  virtual bool Qualifies(int64_t campaign) const = 0;
};

// The settings from the stores. `cache` must outlive the object.
class StoredCampaignViews final : public CampaignViews {
 public:
  explicit StoredCampaignViews(const qvredis::RedisClient& cache) : cache_(cache) {}
  bool Qualifies(int64_t campaign) const override;

  // Forgets the in-process answers (tests).
  static void ForgetLocalAnswers();

 private:
  const qvredis::RedisClient& cache_;
};

}  // namespace qvmetric
