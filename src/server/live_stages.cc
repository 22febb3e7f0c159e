#include "server/live_stages.h"

#include "qvbannerad/bannerad.h"
#include "qvrequest/keys.h"

namespace server {

qvgetad::CandidateList LiveStages::Search(const qvgetad::StageInput& in) const {
  // Only the OpenRTB 2.5 banner search is built; other kinds and versions find no ads yet.
  const openrtb25::Impression* imp = in.imp25();
  if (in.kind() != qvgetad::MediaKind::kBanner || !imp || !imp->Banner) return {};
  static const qvjson::List<openrtb25::Deal> kNoDeals;
  const int8_t private_auction = imp->Pmp ? imp->Pmp->Private : 0;
  const auto& deals = imp->Pmp ? imp->Pmp->Deals : kNoDeals;
  return qvbannerad::GetBannerads25(*imp->Banner, in.details().Int(qvrequest::keys::kDspId), private_auction, deals,
                                    cache_);
}

qvgetad::CandidateList LiveStages::Targeting(qvgetad::CandidateList ads, const qvgetad::StageInput&) const {
  return ads;
}

qvgetad::CandidateList LiveStages::SourceFilter(qvgetad::CandidateList ads, const qvgetad::StageInput&) const {
  return ads;
}

qvgetad::CandidateList LiveStages::ExtensionFilter(qvgetad::CandidateList ads, const qvgetad::StageInput&) const {
  return ads;
}

qvgetad::CandidateList LiveStages::MetricFilter(qvgetad::CandidateList ads, const qvgetad::StageInput&) const {
  return ads;
}

qvad::VastDocument LiveVastBuilder::Build(const qvgetad::GetAd&, const qvgetad::StageInput&, const std::string&,
                                          const std::string&) const {
  return {};
}

}  // namespace server
