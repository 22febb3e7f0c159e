// A pass: one family's rules over a candidate list.
//
//   struct Commander {                     // the family's rules over the pass's request parts
//     static constexpr std::array kRules = {&Commander::MAX_checkClient_Os, ...};   // in rule_names.h order
//     bool MAX_checkClient_Os(const qvrule::Command&) const;
//   };
//   ads = qvrule::RunPass(std::move(ads), qvrule::Family::kDevice, commander);
//
// Visits the ads in order and keeps those whose campaign's limitation holds for the family: every call the
// family owns returns true (calls of other families and of no family pass). With the memo (the default) the
// first ad of a campaign decides for all its ads in the pass and later ones cost nothing. A false rule rejects at
// once; a malformed call or any failure while a campaign is judged rejects that campaign alone, logging
// "Error occured : " <failure> " Recovered from panic", and the pass goes on with the next ad. Kept ads are the
// records it was given, in their order; it never throws.
#pragma once

#include <exception>
#include <memory>
#include <source_location>
#include <utility>

#include "qvgetad/candidate_list.h"
#include "qvgetad/stage.h"
#include "qvrule/campaign_memo.h"
#include "qvrule/program.h"

namespace qvrule {

struct PassOptions {
  bool memo = true;              // false: every ad is judged by its own text (the source filter)
  bool cached_programs = true;   // false: texts are compiled afresh (to check the cache against)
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

template <typename Commander>
qvgetad::CandidateList RunPass(qvgetad::CandidateList ads, Family family, const Commander& commander,
                               PassOptions options = {},
                               const std::source_location& where = std::source_location::current()) {
  auto rule = [&commander](uint16_t index, const Command& command) {
    return (commander.*Commander::kRules.at(index))(command);
  };
  auto judge = [&](const qvgetad::GetAd& ad) {
    try {
      std::shared_ptr<const Program> program = options.cached_programs ? CachedProgram(ad.Compiledlimitation)
                                                                       : CompileLimitation(ad.Compiledlimitation);
      return Holds(*program, family, rule);
    } catch (...) {
      qvgetad::LogRecoveredFailure(where);
      return false;
    }
  };
  if (!options.memo) return qvgetad::FilterStage(std::move(ads), judge, where);
  CampaignMemo memo(ads.size());
  return qvgetad::FilterStage(
      std::move(ads),
      [&](const qvgetad::GetAd& ad) {
        switch (memo.Get(ad.Placement_id)) {
          case Verdict::kAccepted:
            return true;
          case Verdict::kRejected:
            return false;
          case Verdict::kUnseen:
            break;
        }
        memo.Set(ad.Placement_id, Verdict::kRejected);
        const bool holds = judge(ad);
        if (holds) memo.Set(ad.Placement_id, Verdict::kAccepted);
        return holds;
      },
      where);
}

}  // namespace qvrule
