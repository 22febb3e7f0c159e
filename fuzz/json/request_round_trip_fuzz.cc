// Fuzz target: any input decoded as an OpenRTB 2.5 bid request must not crash, and a request that decodes must
// write back to a text that decodes and writes back to the very same text: encode(decode(encode(x))) ==
// encode(x).
//
// Each input is also read under a value limit (1 to 251 values) and, apart, under a text limit (1 to 61 bytes of
// one JSON string), both taken from its length so both sides of each are met: a limit may only stop a read, never
// change it. A read within the limit gives what the read without one gives; a read stopped by it fails no later
// than the read without it fails, if that fails at all, except that a long text over the value limit is refused by
// a scan that knows JSON but not the request, so its stop may come after a value that does not fit the request;
// any other failure is the same with and without it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "json/decode.h"
#include "json/encode.h"
#include "openrtb/openrtb25/bid_request.h"

namespace {

std::string Written(const openrtb25::BidRequest& request) {
  std::string text;
  if (qvjson::Encode(request, text) != qvjson::EncodeStatus::kOk) std::abort();
  return text;
}

// `stopped` is the failure that `limits` alone may cause.
void CheckLimit(std::string_view input, const qvjson::DecodeResult& unlimited, const std::string& written,
                const qvjson::DecodeLimits& limits, qvjson::DecodeStatus stopped) {
  openrtb25::BidRequest limited;
  const qvjson::DecodeResult result = qvjson::Decode(input, limited, limits);
  if (result.ok()) {
    if (!unlimited.ok() || Written(limited) != written) std::abort();
  } else if (result.status == stopped) {
    const bool scanned_past_mismatch =
        stopped == qvjson::DecodeStatus::kTooManyValues && unlimited.status == qvjson::DecodeStatus::kTypeMismatch;
    if (!unlimited.ok() && unlimited.offset < result.offset && !scanned_past_mismatch) std::abort();
  } else if (result.status != unlimited.status || result.offset != unlimited.offset) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  openrtb25::BidRequest first;
  const qvjson::DecodeResult unlimited = qvjson::Decode(input, first);
  // Decoded values are always writable: numbers are finite and raw members were syntax-checked.
  const std::string once = unlimited.ok() ? Written(first) : std::string();
  CheckLimit(input, unlimited, once, {.max_values = 1 + input.size() % 251}, qvjson::DecodeStatus::kTooManyValues);
  CheckLimit(input, unlimited, once, {.max_text_bytes = 1 + input.size() % 61}, qvjson::DecodeStatus::kTextTooLong);
  if (!unlimited.ok()) return 0;
  openrtb25::BidRequest second;
  if (!qvjson::Decode(once, second).ok()) std::abort();
  if (once != Written(second)) std::abort();
  return 0;
}
