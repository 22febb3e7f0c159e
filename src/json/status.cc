/*
 * Turns decode and encode outcomes into short texts for log lines; a decode failure that points
 * into the input gets its byte offset appended, and the other outcomes get a fixed text.
 */
#include "json/status.h"

namespace qvjson {

std::string DescribeDecodeResult(const DecodeResult& result) {
  const char* what = "ok";
  switch (result.status) {
    // Success, a null value and empty input return at once, with no offset.
    case DecodeStatus::kOk:
      return "ok";
    case DecodeStatus::kNull:
      return "null value";
    case DecodeStatus::kEmpty:
      return "no JSON value";
    case DecodeStatus::kSyntax:
      what = "syntax error";
      break;
    case DecodeStatus::kTypeMismatch:
      what = "type mismatch";
      break;
    case DecodeStatus::kTooDeep:
      what = "nesting too deep";
      break;
    case DecodeStatus::kTooManyValues:
      what = "too many values";
      break;
    case DecodeStatus::kTextTooLong:
      what = "text too long";
      break;
  }
  // kSyntax with offset 0 gives "syntax error at offset 0".
  return std::string(what) + " at offset " + std::to_string(result.offset);
}

const char* DescribeEncodeStatus(EncodeStatus status) {
  switch (status) {
    case EncodeStatus::kOk:
      return "ok";
    case EncodeStatus::kNonFinite:
      return "non-finite floating-point value";
    case EncodeStatus::kInvalidRaw:
      return "raw member is not one JSON value";
  }
  return "unknown";
}

}  // namespace qvjson
