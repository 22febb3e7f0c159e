// The elements the VAST layouts are written from, shared by the sixteen video layouts and the audio layout.
//
// LayoutText writes a layout's template text (vast_layout.h): every element on a line of its own, indented by
// one tab per level. What differs between the layouts' shared elements is passed in: the blanks around the
// CDATA contents (none in the linear video layouts, one on each side in the overlay and audio layouts), the
// event script's plug-in, whether the progress event carries its offset slot.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace qvvideoad {

// One tracking event: the `event` attribute and the name the event script is called with.
struct TrackingEvent {
  std::string_view attribute;
  std::string_view query;
};

// The event lists of the layouts.
extern const std::span<const TrackingEvent> kLinear20Events;
extern const std::span<const TrackingEvent> kLinear30InlineEvents;
extern const std::span<const TrackingEvent> kLinear30WrapperEvents;
extern const std::span<const TrackingEvent> kLinear4xEvents;  // the linear 4.0 and 4.1 layouts and audio
extern const std::span<const TrackingEvent> kOverlay20Events;
extern const std::span<const TrackingEvent> kOverlay30Events;
extern const std::span<const TrackingEvent> kOverlay4xEvents;

inline constexpr std::string_view kVideoPlugin = "wqvideoAds:wqvastEvent";
inline constexpr std::string_view kAudioPlugin = "qorvvideoAds:qorvvastEvent";

enum class CdataSpacing { kTight, kSpaced };
enum class ProgressOffset { kNone, kSlot };

// The parts of a linear creative that differ between the layouts.
enum class LinearMediaFiles { kNone, kOne, kVast40, kVast41 };
struct LinearShape {
  bool skip_slot = false;  // the skipoffset slot in the Linear start tag
  bool duration = true;
  std::span<const TrackingEvent> events;
  ProgressOffset progress = ProgressOffset::kNone;
  bool clicks20 = false;  // the 2.0 VideoClicks, else the videoClicksVast slot
  LinearMediaFiles media_files = LinearMediaFiles::kNone;
  bool icon = false;
};

class LayoutText {
 public:
  LayoutText(CdataSpacing spacing, std::string_view plugin) : spacing_(spacing), plugin_(plugin) {}

  // A line at the current depth (the first line of the document starts it, without a line break).
  void Line(std::string_view text);
  // A start tag, and the lines after it one level deeper.
  void Open(std::string_view start_tag);
  // Back one level, and the end tag.
  void Close(std::string_view end_tag);

  // <VAST ... version="..." ...> and <Ad ...>, closed by CloseDocument.
  void OpenDocument(std::string_view version, std::string_view ad_start_tag);
  void CloseDocument();

  // The shared elements; a slot element is the slot alone on its line.
  void Slot(std::string_view name);
  void AdSystem(std::string_view version = {});  // version: the attribute of the 4.x layouts, or none
  void AdSystemEndingOnItsCdata();               // the linear 2.0 wrapper's form
  void AdTitle();
  void Description();
  void AdServingId();
  void VastAdTagUri();
  void VastAdTagUriOnOneLine();  // the linear 2.0 wrapper's form
  void Duration();
  void UniversalAdId(bool quoted_text);
  void TrackingEvents(std::span<const TrackingEvent> events, ProgressOffset progress);
  void Clicks20();
  // <Linear ...> ... </Linear>.
  void Linear(const LinearShape& shape);
  // <Creatives><Creative ...> (creative) </Creative> {{companionads}} </Creatives>; `creative` writes the content.
  template <typename Creative>
  void Creatives(std::string_view creative_start_tag, Creative&& creative) {
    Open("<Creatives>");
    Open(creative_start_tag);
    creative();
    Close("</Creative>");
    Slot("companionads");
    Close("</Creatives>");
  }

  const std::string& text() const { return text_; }

 private:
  // The CDATA section of `value` on a line of its own, with the layout's blanks.
  void CdataLine(std::string_view value);
  void CdataElement(std::string_view tag, std::string_view value);

  CdataSpacing spacing_;
  std::string_view plugin_;
  std::string text_;
  int depth_ = 0;
};

}  // namespace qvvideoad
