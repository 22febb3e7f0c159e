#include "qvrule/pass.h"

namespace qvrule {

CandidateView::CandidateView(const qvgetad::CandidateList& ads) {
  items.reserve(ads.size());
  for (const qvgetad::GetAd& ad : ads) items.push_back(Candidate{&ad, ad.Placement_id, nullptr});
}

const Program& CandidateView::ProgramOf(Candidate& candidate, bool cached) {
  if (candidate.program == nullptr || !cached) {
    const std::string& text = candidate.ad->Compiledlimitation;
    held_.push_back(cached ? CachedProgram(text) : CompileLimitation(text));
    candidate.program = held_.back().get();
  }
  return *candidate.program;
}

qvgetad::CandidateList Keep(qvgetad::CandidateList ads, const CandidateView& kept) {
  size_t next = 0;  // the next kept candidate to find
  size_t out = 0;
  for (size_t i = 0; i < ads.size() && next < kept.items.size(); ++i) {
    if (&ads[i] != kept.items[next].ad) continue;
    ++next;
    if (out != i) ads[out] = std::move(ads[i]);
    ++out;
  }
  ads.erase(ads.begin() + static_cast<std::ptrdiff_t>(out), ads.end());
  return ads;
}

}  // namespace qvrule
