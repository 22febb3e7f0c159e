// A pass: one family's rules over a candidate list.
//
//   struct Commander {                     // the family's rules over the pass's request parts
//     bool MAX_checkClient_Os(const qvrule::Command&) const;
//     static constexpr std::array kRules = {&Commander::MAX_checkClient_Os, ...};   // in rule_names.h order
//   };
//   qvrule::RunPass(view, qvrule::Family::kDevice, commander);
//
// Visits the ads in order and keeps those whose campaign's limitation holds for the family: every call the
// family owns returns true (calls of other families and of no family pass). With the memo (the default) the
// first ad of a campaign decides for all its ads in the pass and later ones cost nothing. A false rule rejects at
// once; a malformed call or any failure while a campaign is judged rejects that campaign alone, logging
// "Error occured : " <failure> " Recovered from panic", and the pass goes on with the next ad. Never throws.
//
// Passes work on a view of the candidate list (pointers to its records, in order, with their programs), so that a
// chain of passes narrows the view and the list drops what the view dropped once at the end (Keep).
#pragma once

#include <exception>
#include <memory>
#include <source_location>
#include <utility>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "qvgetad/candidate_list.h"
#include "qvgetad/stage.h"
#include "qvlogger/recovered_failure.h"
#include "qvrule/campaign_memo.h"
#include "qvrule/program.h"

namespace qvrule {

struct PassOptions {
  bool memo = true;             // false: every ad is judged by its own text (the source filter)
  bool cached_programs = true;  // false: texts are compiled afresh (to check the cache against)
};

// Whether `program` holds for `family`, rules run through `rule(index, command) -> bool`. Throws MalformedCall
// on a malformed call, and whatever a rule throws.
template <typename RuleCall>
bool Holds(const Program& program, Family family, RuleCall&& rule) {
  if (program.kind != LimitationKind::kCalls) return program.kind == LimitationKind::kAccept;
  if (!program.Concerns(family)) return true;
  for (const Step& step : program.steps) {
    if (step.malformed) throw MalformedCall("rule call without \"(\": " + step.call);
    if (step.rule.family != family) continue;
    if (!rule(step.rule.index, step.command)) return false;
  }
  return true;
}

// One candidate as the passes see it: the record, and its campaign's program once a pass has needed it.
struct Candidate {
  const qvgetad::GetAd* ad = nullptr;
  int64_t campaign = 0;      // the ad's Placement_id, read once so that passes need not touch the record
  uint32_t campaign_no = 0;  // the campaign's number in the view: 0, 1, ... in order of first appearance
  const Program* program = nullptr;
};

// The candidates the passes look at: pointers into a candidate list, in its order, with the programs found for
// them, so that a chain of passes looks each limitation text up once and moves no record. Campaigns are numbered
// once for the view, so that each pass keeps its verdicts in a plain array. The list must outlive the view and
// stay unchanged.
class CandidateView {
 public:
  explicit CandidateView(const qvgetad::CandidateList& ads);

  std::vector<Candidate> items;

  bool empty() const { return items.empty(); }
  size_t size() const { return items.size(); }
  void clear() { items.clear(); }

  // The program of `candidate`'s limitation, found (or compiled) on first use and kept for the view's life.
  const Program& ProgramOf(Candidate& candidate, bool cached);

  // The families some candidate's pass may reject in (Program::JudgingFamilies over the first candidate of each
  // campaign, the one that decides for its campaign in a pass with the memo): a pass of any other family would
  // keep every candidate, so it need not run. Finds the programs it has not needed yet.
  uint32_t JudgingFamilies(bool cached = true);

  // The verdict memo of a new pass, indexed by Candidate::campaign_no: every campaign unseen. The same storage
  // serves every pass over the view.
  std::vector<Verdict>& FreshVerdicts();

 private:
  std::vector<std::shared_ptr<const Program>> held_;
  uint32_t campaigns_ = 0;
  std::vector<Verdict> verdicts_;
};

// `ads` narrowed to the records `kept` points at (an ordered selection of `ads`' records).
qvgetad::CandidateList Keep(qvgetad::CandidateList ads, const CandidateView& kept);

// Runs `pass(CandidateView&)` over a view of `ads` and returns the records it kept.
template <typename Pass>
qvgetad::CandidateList OverList(qvgetad::CandidateList ads, Pass&& pass) {
  CandidateView view(ads);
  pass(view);
  return Keep(std::move(ads), view);
}

template <typename Commander>
void RunPass(CandidateView& ads, Family family, const Commander& commander, PassOptions options = {},
             const std::source_location& where = std::source_location::current()) noexcept {
  auto rule = [&commander](uint16_t index, const Command& command) {
    return (commander.*Commander::kRules.at(index))(command);
  };
  auto judge = [&](Candidate& candidate) noexcept {
    try {
      return Holds(ads.ProgramOf(candidate, options.cached_programs), family, rule);
    } catch (...) {
      qvlogger::LogCurrentFailure(where);
      return false;
    }
  };
  size_t kept = 0;
  try {
    std::vector<Verdict>& memo = ads.FreshVerdicts();
    for (size_t i = 0; i < ads.size(); ++i) {
      Candidate candidate = ads.items[i];
      bool holds = false;
      if (!options.memo) {
        holds = judge(candidate);
      } else {
        Verdict& verdict = memo[candidate.campaign_no];
        switch (verdict) {
          case Verdict::kAccepted:
            holds = true;
            break;
          case Verdict::kRejected:
            break;
          case Verdict::kUnseen:
            verdict = Verdict::kRejected;
            holds = judge(candidate);
            if (holds) verdict = Verdict::kAccepted;
            break;
        }
      }
      if (holds) ads.items[kept++] = candidate;
    }
  } catch (...) {  // only memory can fail here: the ads kept so far go on
    qvlogger::LogCurrentFailure(where);
  }
  ads.items.resize(kept);
}

}  // namespace qvrule
