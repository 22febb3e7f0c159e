// The bid id `responseId`: the version tag ("25" or "30"), the 24 lower-case hexadecimal digits of the response
// record's object id, "_" and the stamp of the quarter hour in which the request was recorded. It is the
// response's id and the bid id of every notice and tracking URL, and names the collection of its response
// record.
#pragma once

#include <string>
#include <string_view>

#include "qvmongo/object_id.h"

namespace qvmongo {

inline constexpr std::string_view kVersionTag25 = "25";
inline constexpr std::string_view kVersionTag30 = "30";

std::string MakeResponseId(std::string_view version_tag, const ObjectId& objid, std::string_view stamp);

// The stamp that `responseId` carries: the second "_"-separated piece after the two-character tag. Empty when
// there is none or when it is not 8 to 12 decimal digits (the lengths a stamp can have), so that no other text
// can name a collection.
std::string_view ResponseIdStamp(std::string_view responseId);

// "qvresponse_" + the stamp of `responseId`, the collection of its response record. Empty, after a
// recovered-failure line, when it carries no usable stamp.
std::string ResponseCollection(std::string_view responseId);

// A bid id read back by the tracking endpoints: the tag, the object id of the response record and the stamp of
// its collection. Pieces after the stamp are ignored.
struct BidIdParts {
  std::string_view tag;      // the first two characters: "30" reads the 3.0 record, anything else the 2.5 one
  std::string_view trimmed;  // the bid id without its tag
  ObjectId objid;            // from the first piece: 24 hexadecimal digits in either letter case
  std::string_view stamp;    // as ResponseIdStamp
};

// The parts of `responseId`, borrowing its text. False, with what is wrong in `problem`, when it is shorter than
// two characters, has no "_" after the tag, its first piece is not 24 hexadecimal digits or it carries no
// usable stamp: nothing may be looked up or written for such an id.
bool ParseBidId(std::string_view responseId, BidIdParts& parts, std::string& problem);

}  // namespace qvmongo
