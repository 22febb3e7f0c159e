// The signature every click URL of ours carries, so the click endpoint redirects only to landing pages the
// bidder itself put into a bid: an HMAC-SHA256 keyed with the notice secret over the banner id, the landing URL
// and the bid id of the click.
//
// The three values are signed as one message in which each stands behind its length, so no shift of bytes from
// one value to the next (banner "12" and landing "3https://..." against banner "123") signs the same, and a tag
// keeps a click signature apart from every other signature made with the same secret.
#pragma once

#include <string>
#include <string_view>

namespace qvmarkup {

// The query key of the signature in a click URL.
inline constexpr std::string_view kClickSignatureKey = "sig";

// 64 lower-case hexadecimal digits; `banner_id` is the banner id as the URL writes it (decimal). Empty only when
// OpenSSL fails (out of memory): such a click is then refused.
std::string ClickSignature(std::string_view secret, std::string_view banner_id, std::string_view landing_url,
                           std::string_view bid_id);

// Whether `given` is the signature of these values, compared in constant time.
bool ClickSignatureHolds(std::string_view secret, std::string_view banner_id, std::string_view landing_url,
                         std::string_view bid_id, std::string_view given);

}  // namespace qvmarkup
