/*
 * Runs one segment pass. The name and the value are each taken from the 3.0 segment when not
 * empty, else from the 2.5 segment.
 */
#include "qvtarget/qvsegment_target/segment_target.h"

#include <string>
#include <utility>

#include "qvtarget/qvsegment_target/commander.h"

namespace qvsegment_target {
namespace {

// The 3.0 segment's field when it is not empty, else the 2.5 segment's.
const std::string& Field(const openrtb25::Segment* segment, const openrtb25::Segment* segment25,
                         const std::string openrtb25::Segment::*field) {
  // The string is static so that the returned reference stays valid after the call when neither
  // segment gives the field.
  static const std::string kNone;
  if (segment != nullptr && !(segment->*field).empty()) return segment->*field;
  return segment25 != nullptr ? segment25->*field : kNone;
}

}  // namespace

void CheckSegmentCriteria(const openrtb25::Segment* segment, const openrtb25::Segment* segment25,
                          qvrule::CandidateView& ads, qvrule::PassOptions options) {
  // The two fields are chosen separately, so a 3.0 name with an empty 3.0 value pairs with the 2.5
  // value.
  const Commander commander(Field(segment, segment25, &openrtb25::Segment::Name),
                            Field(segment, segment25, &openrtb25::Segment::Value));
  qvrule::RunPass(ads, qvrule::Family::kSegment, commander, options);
}

qvgetad::CandidateList CheckSegmentCriteria(const openrtb25::Segment* segment, const openrtb25::Segment* segment25,
                                            qvgetad::CandidateList ads, qvrule::PassOptions options) {
  return qvrule::OverList(
      std::move(ads), [&](qvrule::CandidateView& view) { CheckSegmentCriteria(segment, segment25, view, options); });
}

}  // namespace qvsegment_target
