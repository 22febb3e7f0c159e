// Fuzz target: any input decoded as an OpenRTB 2.5 bid request must not crash, and a request that decodes must
// write back to a text that decodes and writes back to the very same text: encode(decode(encode(x))) ==
// encode(x).
//
// Each input is also read under a value limit taken from its length (1 to 251 values, so both sides of the limit
// are met): the limit may only stop a read, never change it. A read within the limit gives what the read without
// one gives; a read stopped by it fails no later than the read without it fails, if that fails at all; any other
// failure is the same with and without it.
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

void CheckValueLimit(std::string_view input, const qvjson::DecodeResult& unlimited, const std::string& written) {
  openrtb25::BidRequest limited;
  const qvjson::DecodeResult result = qvjson::Decode(input, limited, {.max_values = 1 + input.size() % 251});
  if (result.ok()) {
    if (!unlimited.ok() || Written(limited) != written) std::abort();
  } else if (result.status == qvjson::DecodeStatus::kTooManyValues) {
    if (!unlimited.ok() && unlimited.offset < result.offset) std::abort();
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
  CheckValueLimit(input, unlimited, once);
  if (!unlimited.ok()) return 0;
  openrtb25::BidRequest second;
  if (!qvjson::Decode(once, second).ok()) std::abort();
  if (once != Written(second)) std::abort();
  return 0;
}
