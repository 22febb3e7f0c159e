// The tracking-details maps (ProcessDetails) of the notice, click and impression routes, read from the query
// string with the rules of ParseQuery (request_fields.h): the first value of a key wins, an absent key gives the
// empty text, and a pair with a malformed percent escape is skipped as if it were absent. Bytes that are not
// UTF-8 become U+FFFD, so that both stores take every value.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "qvrequest/process_details.h"

namespace server {

// A query string as ParseQuery reads it.
using QueryValues = std::map<std::string, std::vector<std::string>>;

// Billing and loss notices: "bidid", "auctionId", "price" (the text as received), "currency" (query "cur"),
// "impid", "seatid", "adid", "lossid". The endpoint adds "url".
qvrequest::ProcessDetails getProcessDetails(const QueryValues& query);

// Clicks: "bidid", "bannerid", "campaignid", "oadest", "cookieid".
qvrequest::ProcessDetails ClickDetails(const QueryValues& query);

// Impressions: "bidid", "bannerid", "campaignid".
qvrequest::ProcessDetails ImpressionDetails(const QueryValues& query);

}  // namespace server
