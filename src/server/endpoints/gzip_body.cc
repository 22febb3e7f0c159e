/*
 * Reads compressed bid bodies and gzips answers through zlib. Getgzip first tries
 * DecodeStrictBase64 on the whole body and falls back to the raw bytes. It then checks the gzip
 * magic and deflate method byte and inflates in 16 KiB chunks into `out` under a byte cap,
 * carrying on across concatenated members. GzipCompress writes a single member with one Z_FINISH
 * call.
 */
#include "server/endpoints/gzip_body.h"

#include <zlib.h>

#include <array>

namespace server {
namespace {

// Only the standard alphabet maps to a value; "-", "_", "=" and spaces give -1, which the decoder
// treats as failure.
int Base64Value(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

}  // namespace

bool DecodeStrictBase64(std::string_view text, std::string& out) {
  std::string compact;
  compact.reserve(text.size());
  for (char c : text) {
    if (c != '\r' && c != '\n') compact += c;
  }
  // After CR and LF are dropped, the length must be a non-empty multiple of 4, so unpadded "QQ" is
  // refused.
  if (compact.empty() || compact.size() % 4 != 0) return false;
  size_t padding = 0;
  // Padding is looked for only at the very end, so only the last group can be short.
  if (compact.back() == '=') padding = compact[compact.size() - 2] == '=' ? 2 : 1;
  out.clear();
  out.reserve(compact.size() / 4 * 3);
  for (size_t i = 0; i < compact.size(); i += 4) {
    bool last = i + 4 == compact.size();
    // Worked example: "QUJD" has no padding, so all 4 characters count (16, 20, 9, 3). That gives
    // quad 0x414243 and the three bytes "ABC".
    size_t data_chars = last ? 4 - padding : 4;
    uint32_t quad = 0;
    for (size_t j = 0; j < 4; ++j) {
      int v = j < data_chars ? Base64Value(static_cast<unsigned char>(compact[i + j])) : 0;
      if (v < 0) return false;  // also a "=" anywhere but at the very end
      quad = quad << 6 | static_cast<uint32_t>(v);
    }
    // A group with 2 data characters yields 1 byte and one with 3 yields 2; the padded slots were
    // shifted in as zero.
    out += static_cast<char>(quad >> 16 & 0xff);
    if (data_chars > 2) out += static_cast<char>(quad >> 8 & 0xff);
    if (data_chars > 3) out += static_cast<char>(quad & 0xff);
  }
  return true;
}

InflateResult Getgzip(std::string_view body, size_t max_bytes, std::string& out) {
  out.clear();
  std::string decoded;
  // Raw gzip can never pass as Base64, because its first byte 0x1f is outside the alphabet and is
  // not CR or LF; so only Base64-armoured bodies are decoded.
  std::string_view input = DecodeStrictBase64(body, decoded) ? std::string_view(decoded) : body;
  // 10 bytes is the fixed gzip header length, and byte 2 equal to 8 names the deflate method.
  if (input.size() < 10 || static_cast<unsigned char>(input[0]) != 0x1f ||
      static_cast<unsigned char>(input[1]) != 0x8b || input[2] != 8) {
    return InflateResult::kNotGzip;
  }
  z_stream stream{};
  // 16 + MAX_WBITS makes zlib expect a gzip wrapper and use the largest window.
  if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK) return InflateResult::kNotGzip;
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
  stream.avail_in = static_cast<uInt>(input.size());
  gz_header header{};
  // Once a header has been fully parsed, header.done becomes 1, so a member with empty content
  // still counts as gzip.
  inflateGetHeader(&stream, &header);
  std::array<char, 16384> chunk;
  InflateResult result = InflateResult::kOk;
  bool any_output_or_header = false;
  for (;;) {
    stream.next_out = reinterpret_cast<Bytef*>(chunk.data());
    stream.avail_out = static_cast<uInt>(chunk.size());
    int rc = inflate(&stream, Z_NO_FLUSH);
    size_t produced = chunk.size() - stream.avail_out;
    if (header.done == 1) any_output_or_header = true;
    // The cap is checked before appending, so `out` never passes max_bytes; on kTooLarge it keeps
    // what the earlier chunks gave.
    if (out.size() + produced > max_bytes) {
      result = InflateResult::kTooLarge;
      break;
    }
    out.append(chunk.data(), produced);
    if (rc == Z_STREAM_END) {
      // Concatenated members are read as one stream; anything else after a member ends the bytes.
      if (stream.avail_in >= 2 && stream.next_in[0] == 0x1f && stream.next_in[1] == 0x8b &&
          inflateReset(&stream) == Z_OK) {
        continue;
      }
      break;
    }
    if (rc != Z_OK) break;  // a damaged or truncated stream ends the bytes where it happened
    // No output and no input left means a truncated stream, which ends the bytes with kOk.
    if (produced == 0 && stream.avail_in == 0) break;
  }
  inflateEnd(&stream);
  // If the magic bytes are followed by bytes that never form a header or output, the result is
  // kNotGzip rather than an empty kOk.
  if (result == InflateResult::kOk && !any_output_or_header) return InflateResult::kNotGzip;
  return result;
}

std::string GzipCompress(std::string_view data) {
  z_stream stream{};
  deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  std::string out;
  // Sizing the buffer to deflateBound plus slack lets one Z_FINISH call finish the member;
  // total_out then trims the buffer to what was written.
  out.resize(deflateBound(&stream, static_cast<uLong>(data.size())) + 32);
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  stream.avail_in = static_cast<uInt>(data.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

}  // namespace server
