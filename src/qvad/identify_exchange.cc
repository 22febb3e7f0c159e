/*
 * Reads the calling exchange's account for the name and key held in the request details and copies
 * its fields back into those details, either by waiting on the store or only when the store needs
 * no round trip.
 */
#include "qvad/identify_exchange.h"

#include "qvrequest/keys.h"

namespace qvad {
namespace {

namespace keys = qvrequest::keys;

// Written for an unmatched account too, so later stages read id 0 and empty texts.
void WriteBack(const ExchangeAccount& account, qvrequest::RequestDetails& details) {
  details.Set(keys::kDspId, account.id);
  details.Set(keys::kDmpPixel, account.dmp_pixel);
  details.Set(keys::kWebResponseType, account.web_response_type);
  details.Set(keys::kVideoResponseType, account.video_response_type);
  details.Set(keys::kDigitalSignature, account.digital_signature);
}

}  // namespace

ExchangeAccount IdentifyExchange(const BidStore& store, qvrequest::RequestDetails& details) {
  ExchangeAccount account = store.Account(details.Text(keys::kDspName), details.Text(keys::kKey));
  WriteBack(account, details);
  return account;
}

std::optional<ExchangeAccount> IdentifyKnownExchange(const BidStore& store, qvrequest::RequestDetails& details) {
  std::optional<ExchangeAccount> account = store.KnownAccount(details.Text(keys::kDspName), details.Text(keys::kKey));
  if (account) WriteBack(*account, details);
  return account;
}

}  // namespace qvad
