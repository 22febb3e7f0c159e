// The live stages of both bid pipelines and their VAST builder, over the process's stores and files.
//
// Search starts the media kind's search with the impression's (item's) private flag and deals; a kind whose
// object is missing finds no ads. Targeting runs every rule family, the filters their own rules; the VAST builder
// makes the document of a video or audio bid. The targeting passes and the VAST setups are made once, here.
#pragma once

#include <string>

#include "qvad/pipeline_parts.h"
#include "qvext/adstxt.h"
#include "qvgetad/stage.h"
#include "qvmetric/campaign_views.h"
#include "qvredis/redis_client.h"
#include "qvtarget/family_passes.h"
#include "qvvideoad/vast_setup.h"
#include "settings/settings.h"

namespace server {

class LiveStages final : public qvgetad::Stages {
 public:
  // `cache` must outlive the stages.
  LiveStages(const settings::FileSettings& files, const qvredis::RedisClient& cache);

  qvgetad::CandidateList Search(const qvgetad::StageInput& in) const override;
  bool SearchAlwaysAsksStores(qvgetad::MediaKind kind) const override;
  qvgetad::CandidateList Targeting(qvgetad::CandidateList ads, const qvgetad::StageInput& in) const override;
  qvgetad::CandidateList SourceFilter(qvgetad::CandidateList ads, const qvgetad::StageInput& in) const override;
  qvgetad::CandidateList ExtensionFilter(qvgetad::CandidateList ads, const qvgetad::StageInput& in) const override;
  qvgetad::CandidateList MetricFilter(qvgetad::CandidateList ads, const qvgetad::StageInput& in) const override;

 private:
  const qvredis::RedisClient& cache_;
  const qvtarget::FamilyPasses passes_;
  const qvext::AdsTxtFiles adstxt_;
  const qvmetric::StoredCampaignViews views_;
};

class LiveVastBuilder final : public qvad::VastBuilder {
 public:
  // `cache` must outlive the builder.
  LiveVastBuilder(const settings::Settings& settings, const qvredis::RedisClient& cache);

  qvad::VastDocument Build(const qvgetad::GetAd& ad, const qvgetad::StageInput& in, const std::string& resID,
                           const std::string& cookieid, double price) const override;

 private:
  const qvredis::RedisClient& cache_;
  const qvvideoad::VastSetup setup_;
};

}  // namespace server
