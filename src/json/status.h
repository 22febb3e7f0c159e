// Outcomes of decoding and encoding.
#pragma once

#include <cstddef>
#include <string>

namespace qvjson {

enum class DecodeStatus {
  kOk,
  kNull,           // the first value is a JSON null: nothing was decoded, the target is untouched
  kEmpty,          // no value at all (empty or blank input)
  kSyntax,         // not JSON (within the first value)
  kTypeMismatch,   // valid JSON whose value does not fit its member (a fraction or out-of-range number included)
  kTooDeep,        // nesting deeper than the decode call allows
  kTooManyValues,  // more values than the decode call allows
  kTextTooLong,    // a JSON string longer than the decode call allows
};

struct DecodeResult {
  DecodeStatus status = DecodeStatus::kOk;
  size_t offset = 0;  // byte offset of the failure in the input

  bool ok() const { return status == DecodeStatus::kOk; }
};

// A text for log lines, e.g. "type mismatch at offset 12".
std::string DescribeDecodeResult(const DecodeResult& result);

enum class EncodeStatus {
  kOk,
  kNonFinite,   // a NaN or infinite floating-point value: JSON has no form for it
  kInvalidRaw,  // a raw member whose bytes are not one JSON value
};

const char* DescribeEncodeStatus(EncodeStatus status);

}  // namespace qvjson
