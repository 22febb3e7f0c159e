// The native search: the candidate native ads of one native impression (OpenRTB 2.5) or display placement
// (3.0), through the ad server's procedure `getNativeAd`.
//
// The procedure is called with the requested image width and height (0 when the request names none), the image
// type words ("jpg,gif,jpeg,png" when it names none), the storage type, the exchange id and the private flag, all
// bound; which ads it returns is the database's choice, in its order. Each row's PHP-serialized parameters give
// the ad's title, images, native size and data texts (native_parameters.h); a row whose parameters cannot make
// an ad is dropped with a log line.
//
// The ads read for one set of procedure arguments are kept in process for 60 seconds (only after a query and
// read that succeeded), so repeated requests cost no database round trip. Every call then applies its own
// request to them: an ad whose title is longer than "titleLen" bytes is dropped (no limit without one), the
// price data text is dropped when longer than "dataLen" bytes, and the private-deal filter runs last. A failed
// query or row read returns the error and no list.
#pragma once

#include <cstdint>
#include <string_view>

#include "qvgetad_models/nativefmt.h"
#include "qvgetad_models/private_deals.h"
#include "qvgetad_models/search_result.h"

namespace qvgetad_models {

// The ad server's storage type of native banners.
inline constexpr std::string_view kNativeStorageType = "bannerTypeHtml:oxHtml:native";

// Arguments: image width, image height, image type words, storage type, exchange id, private flag.
inline constexpr std::string_view kGetNativeAdCall = "CALL getNativeAd(?, ?, ?, ?, ?, ?)";

// `deals` holds the deal list of the caller's OpenRTB version.
AdSearchResult NativeSearch(const NativeFmt& nativefmt, int64_t dsp_ids, std::string_view storage_type, int8_t is_pmp,
                            const RequestDeals& deals);

}  // namespace qvgetad_models
