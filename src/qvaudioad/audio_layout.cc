/*
 * Writes the audio VAST 4.1 template once, slot by slot in document order, through LayoutText with
 * spaced CDATA and the audio plug-in. AudioLayout turns that text into the VastLayout that every
 * call shares.
 */
#include "qvaudioad/audio_layout.h"

#include "qvvideoad/layout_text.h"

namespace qvaudioad {
namespace {

using qvvideoad::LayoutText;

std::string AudioTemplate() {
  LayoutText text(qvvideoad::CdataSpacing::kSpaced, qvvideoad::kAudioPlugin);
  text.OpenDocument("4.1", "<Ad id=\"{{bannerid}}\" adType=\"{{adType}}\">");
  text.Open("<InLine>");
  text.AdSystem("4.1");
  text.AdServingId();
  text.Slot("advertiser");
  text.Description();
  text.Slot("expiretime");
  text.Slot("error_code");
  text.AdTitle();
  text.Slot("adVerifications");
  text.Slot("viewableImpression");
  text.Slot("iabcategory");
  text.Slot("pricing");
  text.Slot("impression");
  // The single Creative holds a linear shape with the 4.x event list, progress offsets taken from
  // a slot, VAST 4.1 media files and an icon.
  text.Creatives("<Creative>", [&] {
    text.UniversalAdId(false);
    qvvideoad::LinearShape shape;
    shape.events = qvvideoad::kLinear4xEvents;
    shape.progress = qvvideoad::ProgressOffset::kSlot;
    shape.media_files = qvvideoad::LinearMediaFiles::kVast41;
    shape.icon = true;
    text.Linear(shape);
  });
  text.Close("</InLine>");
  text.CloseDocument();
  return text.text();
}

}  // namespace

const qvvideoad::VastLayout& AudioLayout() {
  // The function-local static is built on the first call, its initialization is thread-safe under
  // C++ rules, and every later call returns the same object.
  static const qvvideoad::VastLayout kLayout = qvvideoad::VastLayout::FromTemplate(AudioTemplate());
  return kLayout;
}

}  // namespace qvaudioad
