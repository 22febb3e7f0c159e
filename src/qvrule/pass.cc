/*
 * Builds the candidate view, numbering campaigns by first appearance. Finds programs on demand and
 * maps a narrowed view back onto the list.
 */
#include "qvrule/pass.h"

namespace qvrule {

CandidateView::CandidateView(const qvgetad::CandidateList& ads) {
  items.reserve(ads.size());
  // Get gives 0 for an unseen campaign, so numbers are stored plus one: the first campaign is
  // stored as 1 and gets campaign_no 0.
  CampaignTable<uint32_t> numbers;  // campaign id to its number + 1
  for (const qvgetad::GetAd& ad : ads) {
    uint32_t number = numbers.Get(ad.Placement_id);
    if (number == 0) {
      number = ++campaigns_;
      numbers.Set(ad.Placement_id, number);
    }
    items.push_back(Candidate{&ad, ad.Placement_id, number - 1, nullptr});
  }
}

uint32_t CandidateView::JudgingFamilies(bool cached) {
  std::vector<Verdict>& seen = FreshVerdicts();  // kAccepted marks a campaign whose first candidate was read
  uint32_t families = 0;
  for (Candidate& candidate : items) {
    Verdict& verdict = seen[candidate.campaign_no];
    if (verdict != Verdict::kUnseen) continue;
    verdict = Verdict::kAccepted;
    families |= ProgramOf(candidate, cached).JudgingFamilies();
  }
  return families;
}

std::vector<Verdict>& CandidateView::FreshVerdicts() {
  verdicts_.assign(campaigns_, Verdict::kUnseen);
  return verdicts_;
}

const Program& CandidateView::ProgramOf(Candidate& candidate, bool cached) {
  // Uncached mode compiles afresh on every call, even with a program set. held_ keeps each result
  // alive for the view's life.
  if (candidate.program == nullptr || !cached) {
    const std::string& text = candidate.ad->Compiledlimitation;
    held_.push_back(cached ? CampaignProgram(candidate.campaign, text) : CompileLimitation(text));
    candidate.program = held_.back().get();
  }
  return *candidate.program;
}

qvgetad::CandidateList Keep(qvgetad::CandidateList ads, const CandidateView& kept) {
  size_t next = 0;  // the next kept candidate to find
  ads.KeepIf([&](const qvgetad::GetAd& ad) {
    // The view keeps the list's order, so one forward walk matches each kept pointer in turn;
    // records after the last match are dropped.
    if (next == kept.items.size() || &ad != kept.items[next].ad) return false;
    ++next;
    return true;
  });
  return ads;
}

}  // namespace qvrule
