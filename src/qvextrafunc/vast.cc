/*
 * Maps protocol numbers to the VAST version classes, inline or wrapper kinds and overlay format
 * names they allow, by looking each number up in a fixed table and then removing repeats from each
 * of the three lists.
 */
#include "qvextrafunc/vast.h"

#include "qvextrafunc/lists.h"

namespace qvextrafunc {
namespace {

struct Protocol {
  int64_t protocol;
  int64_t version_class;
  int64_t inline_or_wrapper;
  const char* overlay_format;
};

constexpr char kInlineOverlay[] = "image_overlay";
constexpr char kWrapperOverlay[] = "VAST_OVERLAY_FORMAT_WRAPPER";

// Inline rows (kind 1) carry kInlineOverlay and wrapper rows (kind 2) carry kWrapperOverlay.
constexpr Protocol kProtocols[] = {
    {2, 1, 1, kInlineOverlay}, {3, 2, 1, kInlineOverlay},  {5, 1, 2, kWrapperOverlay}, {6, 2, 2, kWrapperOverlay},
    {7, 3, 1, kInlineOverlay}, {8, 3, 2, kWrapperOverlay}, {11, 4, 1, kInlineOverlay}, {12, 4, 2, kWrapperOverlay},
};

}  // namespace

VastTypes Vasttype(std::span<const int64_t> ctype) {
  VastTypes types;
  for (int64_t protocol : ctype) {
    for (const Protocol& known : kProtocols) {
      if (known.protocol != protocol) continue;
      types.ctype1.push_back(known.version_class);
      types.inWrap.push_back(known.inline_or_wrapper);
      types.ovWrap.emplace_back(known.overlay_format);
    }
  }
  // Repeats are dropped per list, so the lists can differ in length: protocols 2 and 5 give class
  // 1 alone, but kinds 1 and 2.
  types.ctype1 = RemoveDuplicates(types.ctype1);
  types.inWrap = RemoveDuplicates(types.inWrap);
  types.ovWrap = RemoveDuplicates(types.ovWrap);
  return types;
}

}  // namespace qvextrafunc
