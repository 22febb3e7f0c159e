// A VAST document layout: fixed texts with slots between them, filled by the video and audio builders.
//
// A layout is made once from its template text, in which a slot is written "{{name}}" (the names of VastSlot,
// listed in vast_layout.cc); the template is the document as it is written, byte for byte, apart from the
// slots. Filling copies the fixed texts and writes each slot's fragment in its place, in one buffer sized
// beforehand. Fragments go in as they are: each is already encoded for the place it lands in (vast_text.h).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qvvideoad {

// The places of the layouts that a builder fills. One fragment per slot; a slot may stand in a layout more than
// once (the banner id in every tracking URL) or not at all.
enum class VastSlot : uint8_t {
  kBannerId,        // decimal ad id: the Ad element's id and the tracking URLs
  kFcPath,          // the ad server's event script
  kAdType,          // "audio" or "video"
  kConditionalAd,   // "true" or "false"
  kFallbackOnNoAd,  // the 4.x wrapper attributes, decimal
  kAllowMultipleAds,
  kFollowAdditionalWrappers,
  kAdTitle,      // the ad's name inside CDATA
  kDescription,  // the ad's name as element text
  kAdServingId,
  kAdvertiser,
  kExpireTime,
  kErrorCode,
  kAdVerifications,
  kViewableImpression,
  kIabCategory,
  kPricing,  // the bid's price, or empty
  kImpression,
  kVastAdTagUri,          // the wrapper's tag URL inside CDATA
  kSkip,                  // the skipoffset attribute of Linear
  kSkipProgressDuration,  // the offset attribute of the progress event
  kDuration,
  kClickUrl,  // the 2.0 ClickThrough inside CDATA
  kVideoClicks,
  kClosedCaption,
  kMediaFile,
  kMediaFile1,
  kMediaFile2,
  kInteractiveMediaFile,
  kMezzanineFile,
  kIcon,
  kNonLinear,
  kCompanionAds,  // the slot after the Creative: the audio builder's companions, else empty
  kCount
};

inline constexpr size_t kVastSlotCount = static_cast<size_t>(VastSlot::kCount);

// The fragments of one document, one text per slot; a slot left empty leaves its place empty.
class VastFragments {
 public:
  std::string& operator[](VastSlot slot) { return texts_[static_cast<size_t>(slot)]; }
  const std::string& operator[](VastSlot slot) const { return texts_[static_cast<size_t>(slot)]; }

 private:
  std::array<std::string, kVastSlotCount> texts_;
};

class VastLayout {
 public:
  // Parses a template. A "{{" that does not open a known slot name closed by "}}" is a programming error: it
  // throws std::logic_error, at start-up, where the layouts are made.
  static VastLayout FromTemplate(std::string_view text);

  // The document: the fixed texts with every slot's fragment in its place.
  std::string Fill(const VastFragments& fragments) const;

  // Fixed texts and slots, alternating: one more fixed text than slots.
  size_t part_count() const { return fixed_.size() + slots_.size(); }
  const std::vector<VastSlot>& slots() const { return slots_; }

 private:
  std::vector<std::string> fixed_;
  std::vector<VastSlot> slots_;
};

}  // namespace qvvideoad
