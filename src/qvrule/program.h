// A limitation text compiled once into an immutable program that every pass of every family reads.
//
// The program keeps, in text order, the calls that some family owns, each parsed as its owner parses it, and
// the first malformed call (no "("), after which nothing can be reached. Calls that no family owns pass
// everywhere and are left out. Programs are shared between threads through the bounded process-wide cache
// (CachedProgram) keyed by the exact text; the cached and the freshly compiled program of a text are equal.
// CampaignProgram finds a campaign's program again without hashing its text: through the campaign id, checked
// against the text byte for byte.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "qvrule/command.h"
#include "qvrule/limitation.h"
#include "qvrule/rule_names.h"

namespace qvrule {

struct Step {
  RuleRef rule{};          // the owning family's rule; unused when malformed
  bool malformed = false;  // the call has no "("
  Command command;         // the parsed call; empty when malformed
  std::string call;        // the call's text as written
};

struct Program {
  std::string text;  // the limitation text it was compiled from
  LimitationKind kind = LimitationKind::kAccept;
  std::vector<Step> steps;
  uint32_t family_mask = 0;  // bit f set when a step belongs to family f
  bool has_malformed = false;

  // Whether a pass of `family` has anything to evaluate: otherwise the text holds for it without work.
  bool Concerns(Family family) const {
    return has_malformed || (family_mask & (1u << static_cast<unsigned>(family))) != 0;
  }

  // The families whose pass may reject the text (bit f for family f): every family when the text rejects by
  // itself (only separators) or holds a malformed call, since the first pass that meets it rejects it; none when
  // it accepts without a call.
  uint32_t JudgingFamilies() const {
    if (kind == LimitationKind::kReject || has_malformed) return ~0u;
    return kind == LimitationKind::kCalls ? family_mask : 0;
  }
};

inline constexpr uint32_t FamilyBit(Family family) { return 1u << static_cast<unsigned>(family); }

std::shared_ptr<const Program> CompileLimitation(std::string_view text);

// The program of `text` from the process-wide cache, compiled and stored on first use.
std::shared_ptr<const Program> CachedProgram(std::string_view text);

// The program of `text`, the limitation of `campaign`, as CachedProgram gives it. A small table per thread,
// keyed by the campaign id, remembers each campaign's last program and serves it when its text equals `text`;
// otherwise (a new campaign, an edited limitation, two campaigns in one slot) CachedProgram answers and the
// slot takes its program.
std::shared_ptr<const Program> CampaignProgram(int64_t campaign, std::string_view text);

}  // namespace qvrule
