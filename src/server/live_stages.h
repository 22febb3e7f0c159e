// The live stages of the bid pipelines and their VAST builder. Stages whose own work is not built yet hand their
// list on unchanged, media kinds without a search find no ads, and no VAST document is made yet.
#pragma once

#include <string>

#include "qvad/pipeline_parts.h"
#include "qvgetad/stage.h"
#include "qvredis/redis_client.h"

namespace server {

class LiveStages final : public qvgetad::Stages {
 public:
  // `cache` must outlive the stages.
  explicit LiveStages(const qvredis::RedisClient& cache) : cache_(cache) {}

  qvgetad::CandidateList Search(const qvgetad::StageInput& in) const override;
  qvgetad::CandidateList Targeting(qvgetad::CandidateList ads, const qvgetad::StageInput& in) const override;
  qvgetad::CandidateList SourceFilter(qvgetad::CandidateList ads, const qvgetad::StageInput& in) const override;
  qvgetad::CandidateList ExtensionFilter(qvgetad::CandidateList ads, const qvgetad::StageInput& in) const override;
  qvgetad::CandidateList MetricFilter(qvgetad::CandidateList ads, const qvgetad::StageInput& in) const override;

 private:
  const qvredis::RedisClient& cache_;
};

class LiveVastBuilder final : public qvad::VastBuilder {
 public:
  qvad::VastDocument Build(const qvgetad::GetAd& ad, const qvgetad::StageInput& in, const std::string& resID,
                           const std::string& cookieid) const override;
};

}  // namespace server
