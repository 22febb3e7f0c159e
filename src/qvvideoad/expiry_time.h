// The campaign's expiry time on its way from the database, through the cache, into the document's <Expires>.
//
// The database gives a DATETIME text ("2026-12-31 23:59:59", maybe with a fraction); the cache record holds it
// as RFC 3339 in UTC ("2026-12-31T23:59:59Z"); the document shows the whole seconds left until then, as VAST
// 4.1 defines <Expires>. A NULL or unreadable time is the zero time, 0001-01-01 00:00:00 UTC: no expiry.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qvvideoad {

inline constexpr std::string_view kZeroTime = "0001-01-01T00:00:00Z";

// The RFC 3339 form of a DATETIME text; kZeroTime for anything else.
std::string ExpiryFromDatabase(std::string_view datetime);

// The whole seconds from `now` until the RFC 3339 UTC time `rfc3339` (a fraction left over does not count);
// nothing when that time is the zero time, is no such time, or is not after `now`.
std::optional<int64_t> SecondsUntil(std::string_view rfc3339, std::chrono::system_clock::time_point now);

}  // namespace qvvideoad
