// The first step of both bid pipelines: the calling exchange's account, looked up from the "dsp_name" and "key"
// request details and written back into them ("dsp_id", "dmp_pixel", "web_response_type",
// "video_response_type", "DS"; qvrequest/keys.h) before any stage runs. No account: id 0 and empty texts.
#pragma once

#include <optional>

#include "qvad/bid_store.h"
#include "qvrequest/request_details.h"

namespace qvad {

ExchangeAccount IdentifyExchange(const BidStore& store, qvrequest::RequestDetails& details);

// The same where no store may be waited for: nothing (and the details untouched) when the account is not known
// without a round trip (BidStore::KnownAccount).
std::optional<ExchangeAccount> IdentifyKnownExchange(const BidStore& store, qvrequest::RequestDetails& details);

}  // namespace qvad
