/*
 * Parses a VAST template into alternating fixed texts and slot ids, then rebuilds documents from
 * per-slot fragments. FromTemplate walks the text once, cutting the fixed text before each "{{",
 * resolving the name between the braces through the kSlotNames table, and keeping whatever follows
 * the last slot as the final fixed text. Fill relies on the rule this leaves behind, one more
 * fixed text than slots, so that fixed_[i] comes before slots_[i] and fixed_[i + 1] after it.
 */
#include "qvvideoad/vast_layout.h"

#include <stdexcept>
#include <utility>

namespace qvvideoad {
namespace {

struct SlotName {
  std::string_view name;
  VastSlot slot;
};

// The assertion compares counts only; names are matched exactly and case-sensitively, so "{{ skip
// }}" or "{{Skip}}" is an unknown slot.
constexpr SlotName kSlotNames[] = {
    {"bannerid", VastSlot::kBannerId},
    {"fc_path", VastSlot::kFcPath},
    {"adType", VastSlot::kAdType},
    {"Is_conditionalad", VastSlot::kConditionalAd},
    {"fallbackOnNoAd", VastSlot::kFallbackOnNoAd},
    {"allowMultipleAds", VastSlot::kAllowMultipleAds},
    {"followAdditionalWrappers", VastSlot::kFollowAdditionalWrappers},
    {"adtitle", VastSlot::kAdTitle},
    {"description", VastSlot::kDescription},
    {"adservingid", VastSlot::kAdServingId},
    {"advertiser", VastSlot::kAdvertiser},
    {"expiretime", VastSlot::kExpireTime},
    {"error_code", VastSlot::kErrorCode},
    {"adVerifications", VastSlot::kAdVerifications},
    {"viewableImpression", VastSlot::kViewableImpression},
    {"iabcategory", VastSlot::kIabCategory},
    {"pricing", VastSlot::kPricing},
    {"impression", VastSlot::kImpression},
    {"vastadtaguri", VastSlot::kVastAdTagUri},
    {"skip", VastSlot::kSkip},
    {"skip_progress_duration", VastSlot::kSkipProgressDuration},
    {"duration", VastSlot::kDuration},
    {"clickurl", VastSlot::kClickUrl},
    {"videoClicksVast", VastSlot::kVideoClicks},
    {"closedcaption", VastSlot::kClosedCaption},
    {"mediafile", VastSlot::kMediaFile},
    {"mediafile1", VastSlot::kMediaFile1},
    {"mediafile2", VastSlot::kMediaFile2},
    {"interactivemediafile", VastSlot::kInteractiveMediaFile},
    {"Mezzaninefile", VastSlot::kMezzanineFile},
    {"icon", VastSlot::kIcon},
    {"nonLinear", VastSlot::kNonLinear},
    {"companionads", VastSlot::kCompanionAds},
};
static_assert(std::size(kSlotNames) == kVastSlotCount, "every slot has a template name");

// A linear scan of the table; a name not in it throws, which FromTemplate passes on to its caller.
VastSlot SlotNamed(std::string_view name) {
  for (const SlotName& entry : kSlotNames) {
    if (entry.name == name) return entry.slot;
  }
  throw std::logic_error("VAST layout names an unknown slot: " + std::string(name));
}

}  // namespace

VastLayout VastLayout::FromTemplate(std::string_view text) {
  VastLayout layout;
  while (true) {
    size_t open = text.find("{{");
    if (open == std::string_view::npos) break;
    // The search starts after the "{{", so "{{}}" yields an empty name, which SlotNamed rejects; a
    // "}}" before any "{{" is ordinary fixed text.
    size_t close = text.find("}}", open + 2);
    if (close == std::string_view::npos) throw std::logic_error("VAST layout has an unclosed slot");
    layout.fixed_.emplace_back(text.substr(0, open));
    layout.slots_.push_back(SlotNamed(text.substr(open + 2, close - open - 2)));
    // Cuts the text through the "}}", so later offsets are relative to what remains: "a{{skip}}b"
    // gives open 1 and close 7, fixed "a", slot kSkip, and "b" left over.
    text.remove_prefix(close + 2);
  }
  // Pushed even when empty, so a template ending in a slot still has its trailing fixed text.
  layout.fixed_.emplace_back(text);
  return layout;
}

std::string VastLayout::Fill(const VastFragments& fragments) const {
  // Summing every part first lets the document be built with a single allocation.
  size_t size = 0;
  for (const std::string& fixed : fixed_) size += fixed.size();
  for (VastSlot slot : slots_) size += fragments[slot].size();
  std::string document;
  document.reserve(size);
  document += fixed_[0];
  for (size_t i = 0; i < slots_.size(); ++i) {
    document += fragments[slots_[i]];
    document += fixed_[i + 1];
  }
  return document;
}

}  // namespace qvvideoad
