/*
 * Builds the sixteen VAST layout templates once and serves them by version, creative kind and
 * delivery. LinearTemplate and OverlayTemplate each write through LayoutText in a fixed order.
 * That order is the document and Ad opening, then InLine or Wrapper, then the version's children
 * in order through WriteChild, then the Creatives block. MakeLayouts turns each template into a
 * VastLayout, and VideoLayout indexes the static table that is built on its first call.
 */
#include "qvvideoad/video_layouts.h"

#include <array>
#include <string>
#include <vector>

#include "qvvideoad/layout_text.h"

namespace qvvideoad {
namespace {

// The children of InLine or Wrapper before Creatives, by their names in the layouts.
enum class Child {
  kAdSystem,
  // kAdSystem40 and kAdSystem41 are AdSystem with a version argument. Plain kAdSystem takes none
  // and has a one-line form for the 2.0 linear wrapper.
  kAdSystem40,
  kAdSystem41,
  kAdTitle,
  kDescription,
  kAdServingId,
  kAdvertiser,
  kExpireTime,
  kErrorCode,
  kAdVerifications,
  kViewableImpression,
  kIabCategory,
  kPricing,
  kImpression,
  kVastAdTagUri,
};

// The Ad opening tags. kAdConditional adds a conditionalAd attribute and kAdTyped adds an adType
// attribute, each a {{...}} placeholder like the id.
constexpr std::string_view kAdId = "<Ad id=\"{{bannerid}}\">";
constexpr std::string_view kAdConditional = "<Ad id=\"{{bannerid}}\" conditionalAd=\"{{Is_conditionalad}}\">";
constexpr std::string_view kAdTyped = "<Ad id=\"{{bannerid}}\"  adType=\"{{adType}}\">";
// The opening tag of the 4.x wrappers, with three placeholder attributes; the 2.0 and 3.0 wrappers
// open with a bare <Wrapper>.
constexpr std::string_view kWrapper4x =
    "<Wrapper fallbackOnNoAd=\"{{fallbackOnNoAd}}\" allowMultipleAds=\"{{allowMultipleAds}}\" "
    "followAdditionalWrappers=\"{{followAdditionalWrappers}}\">";

std::string_view VersionText(VastVersion version) {
  switch (version) {
    case VastVersion::k20:
      return "2.0";
    case VastVersion::k30:
      return "3.0";
    case VastVersion::k40:
      return "4.0";
    case VastVersion::k41:
      return "4.1";
  }
  // Reached only for a value outside the four enumerators, which then falls back to "4.1".
  return "4.1";
}

std::vector<Child> LinearChildren(VastVersion version, VastDelivery delivery) {
  using enum Child;
  const bool wrapper = delivery == VastDelivery::kWrapper;
  switch (version) {
    case VastVersion::k20:
      if (wrapper) return {kAdSystem, kAdTitle, kImpression, kVastAdTagUri};
      return {kAdSystem, kAdTitle, kImpression};
    case VastVersion::k30:
      if (wrapper) return {kAdSystem, kAdTitle, kPricing, kImpression, kVastAdTagUri};
      return {kAdSystem, kAdTitle, kPricing, kImpression};
    case VastVersion::k40:
      if (wrapper) return {kAdSystem40, kErrorCode, kViewableImpression, kPricing, kImpression, kVastAdTagUri};
      return {kAdSystem40,         kErrorCode,   kAdTitle, kAdVerifications,
              kViewableImpression, kIabCategory, kPricing, kImpression};
    case VastVersion::k41:
      if (wrapper) {
        return {kAdSystem41,         kAdServingId, kAdvertiser, kDescription, kExpireTime,
                kViewableImpression, kPricing,     kImpression, kVastAdTagUri};
      }
      return {kAdSystem41, kAdServingId,     kAdvertiser,         kDescription, kExpireTime, kErrorCode,
              kAdTitle,    kAdVerifications, kViewableImpression, kIabCategory, kPricing,    kImpression};
  }
  return {};
}

std::vector<Child> OverlayChildren(VastVersion version, VastDelivery delivery) {
  using enum Child;
  const bool wrapper = delivery == VastDelivery::kWrapper;
  switch (version) {
    case VastVersion::k20:
      if (wrapper) return {kAdSystem, kAdTitle, kImpression, kVastAdTagUri};
      return {kAdSystem, kAdTitle, kImpression};
    case VastVersion::k30:
      if (wrapper) return {kAdSystem, kAdTitle, kPricing, kImpression, kVastAdTagUri};
      return {kAdSystem, kAdTitle, kPricing, kImpression};
    case VastVersion::k40:
      if (wrapper) {
        return {kAdSystem40, kErrorCode, kViewableImpression, kIabCategory, kPricing, kImpression, kVastAdTagUri};
      }
      return {kAdSystem,           kErrorCode,   kAdTitle, kAdVerifications,
              kViewableImpression, kIabCategory, kPricing, kImpression};
    case VastVersion::k41:
      if (wrapper) {
        return {kAdSystem41,         kAdServingId, kAdvertiser, kDescription, kExpireTime,  kErrorCode,
                kViewableImpression, kIabCategory, kPricing,    kImpression,  kVastAdTagUri};
      }
      return {kAdSystem,        kErrorCode,          kAdTitle,     kAdServingId, kAdvertiser, kDescription, kExpireTime,
              kAdVerifications, kViewableImpression, kIabCategory, kPricing,     kImpression};
  }
  return {};
}

// one_line_wrapper_forms changes only AdSystem and VastAdTagUri; every other child is written the
// same way in all layouts.
void WriteChild(LayoutText& text, Child child, bool one_line_wrapper_forms) {
  switch (child) {
    case Child::kAdSystem:
      if (one_line_wrapper_forms) {
        text.AdSystemEndingOnItsCdata();
      } else {
        text.AdSystem();
      }
      return;
    case Child::kAdSystem40:
      text.AdSystem("4.0");
      return;
    case Child::kAdSystem41:
      text.AdSystem("4.1");
      return;
    case Child::kAdTitle:
      text.AdTitle();
      return;
    case Child::kDescription:
      text.Description();
      return;
    case Child::kAdServingId:
      text.AdServingId();
      return;
    case Child::kAdvertiser:
      // Each of these children is a single Slot call, so none of their text is fixed here.
      text.Slot("advertiser");
      return;
    case Child::kExpireTime:
      text.Slot("expiretime");
      return;
    case Child::kErrorCode:
      text.Slot("error_code");
      return;
    case Child::kAdVerifications:
      text.Slot("adVerifications");
      return;
    case Child::kViewableImpression:
      text.Slot("viewableImpression");
      return;
    case Child::kIabCategory:
      text.Slot("iabcategory");
      return;
    case Child::kPricing:
      text.Slot("pricing");
      return;
    case Child::kImpression:
      text.Slot("impression");
      return;
    case Child::kVastAdTagUri:
      if (one_line_wrapper_forms) {
        text.VastAdTagUriOnOneLine();
      } else {
        text.VastAdTagUri();
      }
      return;
  }
}

LinearShape LinearShapeOf(VastVersion version, VastDelivery delivery) {
  const bool is_inline = delivery == VastDelivery::kInline;
  LinearShape shape;
  // 2.0 has no skip slot, and no wrapper has one.
  shape.skip_slot = is_inline && version != VastVersion::k20;
  shape.progress = shape.skip_slot ? ProgressOffset::kSlot : ProgressOffset::kNone;
  shape.icon = version == VastVersion::k40 || version == VastVersion::k41;
  shape.duration = is_inline || !shape.icon;  // the 4.x wrappers have no Duration
  switch (version) {
    case VastVersion::k20:
      shape.events = kLinear20Events;
      shape.clicks20 = true;
      break;
    case VastVersion::k30:
      shape.events = is_inline ? kLinear30InlineEvents : kLinear30WrapperEvents;
      break;
    case VastVersion::k40:
    case VastVersion::k41:
      shape.events = kLinear4xEvents;
      break;
  }
  // Media files are chosen only for inline layouts; wrappers keep LinearShape's default.
  if (is_inline) {
    shape.media_files = version == VastVersion::k41   ? LinearMediaFiles::kVast41
                        : version == VastVersion::k40 ? LinearMediaFiles::kVast40
                                                      : LinearMediaFiles::kOne;
  }
  return shape;
}

std::string LinearTemplate(VastVersion version, VastDelivery delivery) {
  const bool is_inline = delivery == VastDelivery::kInline;
  const bool vast4 = version == VastVersion::k40 || version == VastVersion::k41;
  // The choice falls through: 2.0 and 3.0 keep the plain id, 4.x wrappers and 4.0 inline take the
  // conditional form, and 4.1 inline the adType form.
  std::string_view ad = kAdId;
  if (vast4 && !is_inline) ad = kAdConditional;
  if (version == VastVersion::k40 && is_inline) ad = kAdConditional;
  if (version == VastVersion::k41 && is_inline) ad = kAdTyped;

  LayoutText text(CdataSpacing::kTight, kVideoPlugin);
  text.OpenDocument(VersionText(version), ad);
  text.Open(is_inline ? "<InLine>" : (vast4 ? kWrapper4x : "<Wrapper>"));
  // Only the 2.0 linear wrapper uses the one-line AdSystem and VastAdTagUri forms; OverlayTemplate
  // passes false for every child.
  const bool one_line_forms = version == VastVersion::k20 && !is_inline;
  for (Child child : LinearChildren(version, delivery)) WriteChild(text, child, one_line_forms);
  text.Creatives("<Creative>", [&] {
    // UniversalAdId appears only in 4.x inline creatives; the linear ones pass false and the
    // overlays pass true.
    if (vast4 && is_inline) text.UniversalAdId(false);
    text.Linear(LinearShapeOf(version, delivery));
  });
  text.Close(is_inline ? "</InLine>" : "</Wrapper>");
  text.CloseDocument();
  return text.text();
}

std::string OverlayTemplate(VastVersion version, VastDelivery delivery) {
  const bool is_inline = delivery == VastDelivery::kInline;
  const bool vast4 = version == VastVersion::k40 || version == VastVersion::k41;
  LayoutText text(CdataSpacing::kSpaced, kVideoPlugin);
  // Overlays have just two Ad openings: the conditional one for 4.x wrappers and the plain id for
  // the rest.
  text.OpenDocument(VersionText(version), vast4 && !is_inline ? kAdConditional : kAdId);
  text.Open(is_inline ? "<InLine>" : (vast4 ? kWrapper4x : "<Wrapper>"));
  for (Child child : OverlayChildren(version, delivery)) WriteChild(text, child, false);
  text.Creatives("<Creative sequence=\"1\">", [&] {
    if (vast4 && is_inline) text.UniversalAdId(true);
    text.Open("<NonLinearAds>");
    // The tracking events go by version, with 4.0 and 4.1 sharing one list; no overlay layout has
    // a progress offset.
    text.TrackingEvents(version == VastVersion::k20   ? kOverlay20Events
                        : version == VastVersion::k30 ? kOverlay30Events
                                                      : kOverlay4xEvents,
                        ProgressOffset::kNone);
    // The whole NonLinear element comes from this one slot.
    text.Slot("nonLinear");
    text.Close("</NonLinearAds>");
  });
  text.Close(is_inline ? "</InLine>" : "</Wrapper>");
  text.CloseDocument();
  return text.text();
}

using LayoutTable = std::array<VastLayout, 16>;

// Version is the major index, then creative, then delivery. A 4.0 overlay wrapper is 2*4 + 1*2 + 1
// = 11, and a 4.1 overlay wrapper is 15, the last entry of the table.
size_t IndexOf(VastVersion version, VastCreative creative, VastDelivery delivery) {
  return static_cast<size_t>(version) * 4 + static_cast<size_t>(creative) * 2 + static_cast<size_t>(delivery);
}

// Fills all sixteen entries: four versions times two deliveries, with one linear and one overlay
// layout for each.
LayoutTable MakeLayouts() {
  LayoutTable table;
  for (VastVersion version : {VastVersion::k20, VastVersion::k30, VastVersion::k40, VastVersion::k41}) {
    for (VastDelivery delivery : {VastDelivery::kInline, VastDelivery::kWrapper}) {
      table[IndexOf(version, VastCreative::kLinear, delivery)] =
          VastLayout::FromTemplate(LinearTemplate(version, delivery));
      table[IndexOf(version, VastCreative::kOverlay, delivery)] =
          VastLayout::FromTemplate(OverlayTemplate(version, delivery));
    }
  }
  return table;
}

}  // namespace

VastVersion VersionOfClass(int64_t vast_type) {
  switch (vast_type) {
    case 1:
      return VastVersion::k20;
    case 2:
      return VastVersion::k30;
    case 3:
      return VastVersion::k40;
    default:
      return VastVersion::k41;
  }
}

const VastLayout& VideoLayout(VastVersion version, VastCreative creative, VastDelivery delivery) {
  // Built by MakeLayouts on the first call; the language makes this static initialise once, even
  // with concurrent first callers, and later calls only index the table.
  static const LayoutTable kLayouts = MakeLayouts();
  return kLayouts[IndexOf(version, creative, delivery)];
}

}  // namespace qvvideoad
