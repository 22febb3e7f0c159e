/*
 * Builds VAST template text line by line into one growing string, at an indentation depth that
 * Open raises and Close lowers, so calls must pair in nesting order. The event tables pair each
 * tracking event's attribute with its script query name, and spans expose them so each layout can
 * pick its list. CdataLine and TrackingEvents raise the depth and lower it again, leaving it as
 * they found it. Once CloseDocument has brought the depth back to zero, the finished template is
 * read through text().
 */
#include "qvvideoad/layout_text.h"

namespace qvvideoad {
namespace {

// Entries appear in the written text in this order; the quartile events query lower-cased names,
// e.g. firstQuartile is called with firstquartile.
constexpr TrackingEvent kLinear20[] = {{"start", "start"},       {"firstQuartile", "firstquartile"},
                                       {"midpoint", "midpoint"}, {"thirdQuartile", "thirdquartile"},
                                       {"complete", "complete"}, {"pause", "pause"},
                                       {"mute", "mute"},         {"fullscreen", "fullscreen"},
                                       {"unmute", "unmute"},     {"rewind", "rewind"},
                                       {"resume", "resume"}};

// The inline and wrapper 3.0 lists hold the same sixteen events; only closeLinear and
// acceptInvitationLinear swap places, which changes their order in the written text.
constexpr TrackingEvent kLinear30Inline[] = {{"start", "start"},
                                             {"firstQuartile", "firstquartile"},
                                             {"midpoint", "midpoint"},
                                             {"thirdQuartile", "thirdquartile"},
                                             {"complete", "complete"},
                                             {"pause", "pause"},
                                             {"mute", "mute"},
                                             {"fullscreen", "fullscreen"},
                                             {"unmute", "unmute"},
                                             {"closeLinear", "closeLinear"},
                                             {"acceptInvitationLinear", "acceptInvitationLinear"},
                                             {"skip", "skip"},
                                             {"progress", "progress"},
                                             {"exitFullscreen", "exitfullscreen"},
                                             {"rewind", "rewind"},
                                             {"resume", "resume"}};

constexpr TrackingEvent kLinear30Wrapper[] = {{"start", "start"},
                                              {"firstQuartile", "firstquartile"},
                                              {"midpoint", "midpoint"},
                                              {"thirdQuartile", "thirdquartile"},
                                              {"complete", "complete"},
                                              {"pause", "pause"},
                                              {"mute", "mute"},
                                              {"fullscreen", "fullscreen"},
                                              {"unmute", "unmute"},
                                              {"acceptInvitationLinear", "acceptInvitationLinear"},
                                              {"closeLinear", "closeLinear"},
                                              {"skip", "skip"},
                                              {"progress", "progress"},
                                              {"exitFullscreen", "exitfullscreen"},
                                              {"rewind", "rewind"},
                                              {"resume", "resume"}};

// Unlike the 3.0 lists, this one has no fullscreen, exitFullscreen or closeLinear, and adds the
// viewing time, other interaction and player expand and collapse events.
constexpr TrackingEvent kLinear4x[] = {{"start", "start"},
                                       {"firstQuartile", "firstquartile"},
                                       {"midpoint", "midpoint"},
                                       {"thirdQuartile", "thirdquartile"},
                                       {"complete", "complete"},
                                       {"pause", "pause"},
                                       {"mute", "mute"},
                                       {"unmute", "unmute"},
                                       {"acceptInvitationLinear", "acceptInvitationLinear"},
                                       {"skip", "skip"},
                                       {"progress", "progress"},
                                       {"rewind", "rewind"},
                                       {"resume", "resume"},
                                       {"timeSpentViewing", "timeSpentViewing"},
                                       {"otherAdInteraction", "otherAdInteraction"},
                                       {"playerExpand", "playerExpand"},
                                       {"playerCollapse", "playerCollapse"}};

constexpr TrackingEvent kOverlay20[] = {{"creativeView", "creativeView"},
                                        {"expand", "expand"},
                                        {"collapse", "collapse"},
                                        {"acceptInvitation", "acceptInvitation"},
                                        {"close", "close"}};

constexpr TrackingEvent kOverlay30[] = {
    {"creativeView", "creativeView"}, {"expand", "expand"}, {"collapse", "collapse"}};

// Three attributes differ from their queries: adExpand and adCollapse query expand and collapse,
// as the older overlay lists do, and minimize queries exitfullscreen.
constexpr TrackingEvent kOverlay4x[] = {{"creativeView", "creativeView"},
                                        {"adExpand", "expand"},
                                        {"adCollapse", "collapse"},
                                        {"acceptInvitation", "acceptInvitation"},
                                        {"close", "close"},
                                        {"overlayViewDuration", "overlayViewDuration"},
                                        {"otherAdInteraction", "otherAdInteraction"},
                                        {"minimize", "exitfullscreen"}};

// The text inside the AdSystem CDATA, written by both AdSystem forms.
constexpr std::string_view kAdSystemText = "Tessel DSP Server";

}  // namespace

// Spans over the arrays above give the header lists of different lengths under one type; the
// arrays have static storage.
const std::span<const TrackingEvent> kLinear20Events = kLinear20;
const std::span<const TrackingEvent> kLinear30InlineEvents = kLinear30Inline;
const std::span<const TrackingEvent> kLinear30WrapperEvents = kLinear30Wrapper;
const std::span<const TrackingEvent> kLinear4xEvents = kLinear4x;
const std::span<const TrackingEvent> kOverlay20Events = kOverlay20;
const std::span<const TrackingEvent> kOverlay30Events = kOverlay30;
const std::span<const TrackingEvent> kOverlay4xEvents = kOverlay4x;

// Every line after the first starts with a line break and one tab per level, so the text neither
// starts nor ends with a break; at depth 2 a line is preceded by a break and two tabs.
void LayoutText::Line(std::string_view text) {
  if (!text_.empty()) {
    text_ += '\n';
    text_.append(static_cast<size_t>(depth_), '\t');
  }
  text_ += text;
}

// The tag is written at the outer depth before the depth rises, so its children sit one tab
// further in.
void LayoutText::Open(std::string_view start_tag) {
  Line(start_tag);
  ++depth_;
}

// The depth drops before the line is written, so the end tag lines up with its start tag.
void LayoutText::Close(std::string_view end_tag) {
  --depth_;
  Line(end_tag);
}

// Opens two levels, VAST at depth 0 and the Ad start tag at depth 1, leaving content at depth 2;
// CloseDocument has to follow to unwind both.
void LayoutText::OpenDocument(std::string_view version, std::string_view ad_start_tag) {
  std::string vast = "<VAST xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" version=\"";
  vast += version;
  vast += "\" xsi:noNamespaceSchemaLocation=\"vast.xsd\">";
  Open(vast);
  Open(ad_start_tag);
}

// Closes in the reverse order of OpenDocument and ends at depth 0.
void LayoutText::CloseDocument() {
  Close("</Ad>");
  Close("</VAST>");
}

// The name goes between double braces, e.g. Slot("icon") writes {{icon}} on its own line.
void LayoutText::Slot(std::string_view name) {
  std::string slot = "{{";
  slot += name;
  slot += "}}";
  Line(slot);
}

// The CDATA goes one level deeper than the tags around it and the depth is put back; kSpaced puts
// one blank on each side, e.g. "<![CDATA[ x ]]>", and kTight puts none.
void LayoutText::CdataLine(std::string_view value) {
  std::string line = "<![CDATA[";
  if (spacing_ == CdataSpacing::kSpaced) line += ' ';
  line += value;
  if (spacing_ == CdataSpacing::kSpaced) line += ' ';
  line += "]]>";
  ++depth_;
  Line(line);
  --depth_;
}

// Three lines: the start tag, the CDATA indented one more level, then the end tag at the start
// tag's depth.
void LayoutText::CdataElement(std::string_view tag, std::string_view value) {
  Line("<" + std::string(tag) + ">");
  CdataLine(value);
  Line("</" + std::string(tag) + ">");
}

// An empty version writes the tag without a version attribute.
void LayoutText::AdSystem(std::string_view version) {
  if (version.empty()) {
    Line("<AdSystem>");
  } else {
    Line("<AdSystem version=\"" + std::string(version) + "\">");
  }
  CdataLine(kAdSystemText);
  Line("</AdSystem>");
}

// Two lines instead of three: the CDATA line carries the end tag itself and ignores the spacing
// setting.
void LayoutText::AdSystemEndingOnItsCdata() {
  Line("<AdSystem>");
  ++depth_;
  Line("<![CDATA[" + std::string(kAdSystemText) + "]]></AdSystem>");
  --depth_;
}

void LayoutText::AdTitle() { CdataElement("AdTitle", "{{adtitle}}"); }

// Description and AdServingId hold their slots as plain element text, without CDATA.
void LayoutText::Description() { Line("<Description>{{description}}</Description>"); }

void LayoutText::AdServingId() { Line("<AdServingId>{{adservingid}}</AdServingId>"); }

void LayoutText::VastAdTagUri() { CdataElement("VASTAdTagURI", "{{vastadtaguri}}"); }

// The same element on a single line, with no blanks inside the CDATA whatever the spacing setting.
void LayoutText::VastAdTagUriOnOneLine() { Line("<VASTAdTagURI><![CDATA[{{vastadtaguri}}]]></VASTAdTagURI>"); }

void LayoutText::Duration() { Line("<Duration>{{duration}}</Duration>"); }

void LayoutText::UniversalAdId(bool quoted_text) {
  // quoted_text only wraps the element text in double quotes; the attributes are the same either
  // way.
  Line(quoted_text ? "<UniversalAdId idRegistry=\"unknown\" idValue=\"unknown\">\"unknown\"</UniversalAdId>"
                   : "<UniversalAdId idRegistry=\"unknown\" idValue=\"unknown\">unknown</UniversalAdId>");
}

// Each event takes five lines at rising then falling depth: the Tracking tag, the CDATA opener,
// the script URL, the CDATA closer, the end tag; the depth changes balance, so the next event
// starts where this one did.
void LayoutText::TrackingEvents(std::span<const TrackingEvent> events, ProgressOffset progress) {
  Open("<TrackingEvents>");
  for (const TrackingEvent& event : events) {
    std::string start = "<Tracking event=\"";
    start += event.attribute;
    start += '"';
    // Only the progress event gets the offset slot, and only with kSlot; every other event ignores
    // `progress`.
    if (progress == ProgressOffset::kSlot && event.attribute == "progress") start += " {{skip_progress_duration}}";
    start += '>';
    Line(start);
    ++depth_;
    Line("<![CDATA[");
    ++depth_;
    // E.g. plug-in P and query midpoint give
    // {{fc_path}}?script=P&bannerid={{bannerid}}&zoneid=0&event=midpoint.
    std::string url = "{{fc_path}}?script=";
    url += plugin_;
    url += "&bannerid={{bannerid}}&zoneid=0&event=";
    url += event.query;
    Line(url);
    --depth_;
    Line("]]>");
    --depth_;
    Line("</Tracking>");
  }
  Close("</TrackingEvents>");
}

// The 2.0 click element: a ClickThrough that holds the clickurl slot in CDATA.
void LayoutText::Clicks20() {
  Open("<VideoClicks>");
  CdataElement("ClickThrough", "{{clickurl}}");
  Close("</VideoClicks>");
}

// The order of the children is fixed (Duration, TrackingEvents, clicks, MediaFiles, icon); the
// shape only switches parts on or picks their variant.
void LayoutText::Linear(const LinearShape& shape) {
  // skip_slot puts the {{skip}} slot inside the start tag, where a skip attribute can stand.
  Open(shape.skip_slot ? "<Linear {{skip}}>" : "<Linear>");
  if (shape.duration) Duration();
  TrackingEvents(shape.events, shape.progress);
  if (shape.clicks20) {
    Clicks20();
  } else {
    Slot("videoClicksVast");
  }
  // kNone leaves out MediaFiles; kOne writes only the mediafile slot; kVast40 adds the two further
  // files and the interactive and mezzanine slots; kVast41 also puts closedcaption before them
  // all.
  if (shape.media_files != LinearMediaFiles::kNone) {
    Open("<MediaFiles>");
    if (shape.media_files == LinearMediaFiles::kVast41) Slot("closedcaption");
    Slot("mediafile");
    if (shape.media_files != LinearMediaFiles::kOne) {
      Slot("mediafile1");
      Slot("mediafile2");
      Slot("interactivemediafile");
      Slot("Mezzaninefile");
    }
    Close("</MediaFiles>");
  }
  // The icon slot comes after MediaFiles, still inside Linear.
  if (shape.icon) Slot("icon");
  Close("</Linear>");
}

}  // namespace qvvideoad
