// What a stored answer bid: the notices count only for an impression the answer made a bid on, and bill at most
// that bid's price. The response record keeps the answer as JSON (`data`); its seat bids name the impression of
// each bid ("impid" in OpenRTB 2.5, "item" in 3.0) and its price (CPM).
#pragma once

#include <optional>
#include <string_view>

namespace qvmongo {

// The highest price (CPM) among the bids of `answer_json` for the impression or item `impid`; nullopt when the
// answer made no bid on it or cannot be read.
std::optional<double> BidPriceFor(std::string_view answer_json, std::string_view impid);

}  // namespace qvmongo
