#include "qvad/identify_exchange.h"

#include "qvrequest/keys.h"

namespace qvad {

ExchangeAccount IdentifyExchange(const BidStore& store, qvrequest::RequestDetails& details) {
  namespace keys = qvrequest::keys;
  ExchangeAccount account = store.Account(details.Text(keys::kDspName), details.Text(keys::kKey));
  details.Set(keys::kDspId, account.id);
  details.Set(keys::kDmpPixel, account.dmp_pixel);
  details.Set(keys::kWebResponseType, account.web_response_type);
  details.Set(keys::kVideoResponseType, account.video_response_type);
  details.Set(keys::kDigitalSignature, account.digital_signature);
  return account;
}

}  // namespace qvad
