// Candidate ads for the tests of the narrowing stages: an ad is its id, its campaign and its limitation text.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "qvgetad/candidate_list.h"

namespace candidate_ads {

inline qvgetad::GetAd Ad(int64_t id, int64_t campaign, std::string limitation) {
  qvgetad::GetAd ad;
  ad.Ad_id = id;
  ad.Placement_id = campaign;
  ad.Compiledlimitation = std::move(limitation);
  return ad;
}

inline std::vector<int64_t> Ids(const qvgetad::CandidateList& ads) {
  std::vector<int64_t> ids;
  for (const auto& ad : ads) ids.push_back(ad.Ad_id);
  return ids;
}

}  // namespace candidate_ads
