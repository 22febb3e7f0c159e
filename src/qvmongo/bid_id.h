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
// there is none or when it is not made of decimal digits alone, so that no other text can name a collection.
std::string_view ResponseIdStamp(std::string_view responseId);

}  // namespace qvmongo
