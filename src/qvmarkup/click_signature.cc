/*
 * Signs a click by joining a "click:" tag and the banner id, landing URL and bid id, each behind
 * its decimal length, into one message, then taking its HMAC-SHA256 as hex. ClickSignatureHolds
 * rebuilds that signature from the same values and compares it with the given one.
 */
#include "qvmarkup/click_signature.h"

#include <openssl/crypto.h>

#include "qvmarkup/digest_hex.h"
#include "qvmarkup/escape.h"

namespace qvmarkup {
namespace {

// "<length>:" then the bytes of the value.
void AppendField(std::string& message, std::string_view value) {
  // Banner "12" gives "2:12", so where one value ends is fixed by the length and not by the bytes.
  AppendDecimal(message, static_cast<int64_t>(value.size()));
  message += ':';
  message += value;
}

}  // namespace

std::string ClickSignature(std::string_view secret, std::string_view banner_id, std::string_view landing_url,
                           std::string_view bid_id) {
  std::string message;
  // Six bytes for "click:", and 21 per field for a length of up to 20 decimal characters and its
  // colon.
  message.reserve(6 + 3 * 21 + banner_id.size() + landing_url.size() + bid_id.size());
  message += "click:";
  AppendField(message, banner_id);
  AppendField(message, landing_url);
  AppendField(message, bid_id);
  return HmacSha256Hex(secret, message);
}

bool ClickSignatureHolds(std::string_view secret, std::string_view banner_id, std::string_view landing_url,
                         std::string_view bid_id, std::string_view given) {
  const std::string expected = ClickSignature(secret, banner_id, landing_url, bid_id);
  // An empty expected signature means OpenSSL failed and never matches, not even an empty `given`.
  // The size check comes first because CRYPTO_memcmp reads expected.size() bytes from both.
  return !expected.empty() && given.size() == expected.size() &&
         CRYPTO_memcmp(given.data(), expected.data(), expected.size()) == 0;
}

}  // namespace qvmarkup
