// Fuzz target: any bid request body read as gzip, or as gzip in Base64 text, must not crash or give more than
// the limit; a body that is valid Base64 reads as its decoded bytes would; and whatever the input, compressing
// it and reading it back gives it again (or the limit's refusal when it is larger).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "server/endpoints/gzip_body.h"

namespace {

constexpr size_t kLimit = 1 << 16;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  std::string out;
  const server::InflateResult result = server::Getgzip(body, kLimit, out);
  if (result == server::InflateResult::kOk && out.size() > kLimit) std::abort();

  // Base64 of Base64 is read once only, so the comparison holds for one layer.
  std::string decoded, twice;
  if (server::DecodeStrictBase64(body, decoded) && !server::DecodeStrictBase64(decoded, twice)) {
    std::string direct;
    if (server::Getgzip(decoded, kLimit, direct) != result || (result == server::InflateResult::kOk && direct != out)) {
      std::abort();
    }
  }

  std::string back;
  const server::InflateResult round = server::Getgzip(server::GzipCompress(body), kLimit, back);
  if (size <= kLimit ? (round != server::InflateResult::kOk || back != body)
                     : round != server::InflateResult::kTooLarge) {
    std::abort();
  }
  return 0;
}
