// The digests that go into a bid's markup, as lower-case hexadecimal text: the HMAC-SHA256 that signs the
// notice URLs and the MD5 of the VAST ad serving id.
//
// Both run for every bid answer, so neither sets OpenSSL up anew per call: each algorithm is fetched once per
// process, and each thread keeps its own digest context and, per key it has signed with (the few most recent),
// an HMAC context that already holds that key. Any number of threads may call at once. The empty text only when
// OpenSSL fails (out of memory).
#pragma once

#include <string>
#include <string_view>

namespace qvmarkup {

// HMAC-SHA256 of `text` keyed with `key` (any bytes, the empty key included): 64 hexadecimal digits.
std::string HmacSha256Hex(std::string_view key, std::string_view text);

// MD5 of `text`: 32 hexadecimal digits.
std::string Md5Hex(std::string_view text);

}  // namespace qvmarkup
