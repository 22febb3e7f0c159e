// Fuzz target: any input decoded as an OpenRTB 2.5 bid request must not crash, and a request that decodes must
// write back to a text that decodes and writes back to the very same text: encode(decode(encode(x))) ==
// encode(x).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "json/decode.h"
#include "json/encode.h"
#include "openrtb/openrtb25/bid_request.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  openrtb25::BidRequest first;
  if (!qvjson::Decode(input, first).ok()) return 0;
  // Decoded values are always writable: numbers are finite and raw members were syntax-checked.
  std::string once;
  if (qvjson::Encode(first, once) != qvjson::EncodeStatus::kOk) std::abort();
  openrtb25::BidRequest second;
  if (!qvjson::Decode(once, second).ok()) std::abort();
  std::string twice;
  if (qvjson::Encode(second, twice) != qvjson::EncodeStatus::kOk) std::abort();
  if (once != twice) std::abort();
  return 0;
}
