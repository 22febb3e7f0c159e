// The data assets of a native ad: the data-object JSON of its parameters, keyed by OpenRTB native data asset
// type.
//
// The JSON object's members "qv_data_sponsored" (1), "qv_data_desc" (2), "qv_data_rating" (3), "qv_data_likes"
// (4), "qv_data_downloads" (5), "qv_data_price" (6), "qv_data_salesprice" (7), "qv_data_phoneno" (8),
// "qv_data_address" (9), "qv_data_desc2" (10), "qv_data_displayurl" (11) and "qv_data_ctatext" (12) give the
// text of their type; names match exactly, a later member of the same name wins, and a member that is null or
// not a text gives no entry. Other members are ignored.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "qvgetad_models/nativefmt.h"

namespace qvgetad_models {

using DataObjects = std::map<int64_t, std::string>;

inline constexpr int64_t kPriceDataType = 6;

// Every data text of `dataObject`, the price included. Writes the text as a line to standard output first (a
// debug line). Text that is not a JSON object (or null) is logged and written to standard output with the
// decode error, and gives an empty map.
DataObjects DecodeDataObjects(std::string_view dataObject);

// Drops the price from `objects` when the request limits data texts ("dataLen") to fewer bytes than it has; no
// other type is held to a length.
void KeepPriceWithin(DataObjects& objects, const NativeFmt& nativefmt);

// Whether KeepPriceWithin would drop the price from `objects` (so a shared record needs a copy of its own).
bool CutsPrice(const DataObjects& objects, const NativeFmt& nativefmt);

// DecodeDataObjects, then KeepPriceWithin: the data objects of a native ad for one request.
DataObjects getnativeDataObject(const NativeFmt& nativefmt, std::string_view dataObject);

}  // namespace qvgetad_models
