// The keys of the request-details map, each with its writer. Everything after the pipeline's account step only
// reads the map.
#pragma once

#include <string_view>

namespace qvrequest::keys {

// Written by the endpoint from the request (server/endpoints/request_fields.h, getRequestDetails).
inline constexpr std::string_view kDspName = "dsp_name";  // the "dsp" query value: the exchange's account name
inline constexpr std::string_view kKey = "key";           // the "secret_key" query value (a secret: never logged)
inline constexpr std::string_view kMethod = "Method";
inline constexpr std::string_view kUrl = "URL";  // the request target; carries the secret key: never logged
inline constexpr std::string_view kProto = "Proto";
inline constexpr std::string_view kHost = "Host";
inline constexpr std::string_view kRemoteAddr = "RemoteAddr";
// Every request header under its canonical name ("Content-Type") is written by the endpoint too.

// Written by the bid endpoint: the viewer's "dmp" cookie, empty when there is none.
inline constexpr std::string_view kCookie = "cookie";

// Written by the bid pipelines from the exchange account, before the first stage runs.
inline constexpr std::string_view kDspId = "dsp_id";  // integer; 0 when no account matched
inline constexpr std::string_view kDmpPixel = "dmp_pixel";
inline constexpr std::string_view kWebResponseType = "web_response_type";
inline constexpr std::string_view kVideoResponseType = "video_response_type";
inline constexpr std::string_view kDigitalSignature = "DS";

}  // namespace qvrequest::keys
