// Compressed bid request bodies: raw gzip bytes, or the same bytes as standard Base64 text.
#pragma once

#include <string>
#include <string_view>

namespace server {

enum class InflateResult {
  kOk,        // `out` holds the inflated bytes (up to a damaged or truncated spot, which is not an error)
  kNotGzip,   // empty, or no readable gzip header
  kTooLarge,  // the inflated bytes pass `max_bytes`
};

// When `body` is valid standard Base64 (with its closing "=", line breaks ignored) the decoded bytes are used,
// else the body itself; then every gzip member is inflated into `out`, at most `max_bytes` of it.
InflateResult Getgzip(std::string_view body, size_t max_bytes, std::string& out);

// The decoded bytes when `text` is valid standard Base64 (CR and LF ignored); false otherwise.
bool DecodeStrictBase64(std::string_view text, std::string& out);

// Compresses `data` as one gzip member at the default level.
std::string GzipCompress(std::string_view data);

}  // namespace server
