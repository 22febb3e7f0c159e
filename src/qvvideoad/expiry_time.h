// The campaign's expiry time on its way from the database, through the cache, into the document's <Expires>.
//
// The database gives a DATETIME text ("2026-12-31 23:59:59", maybe with a fraction); the cache record holds it
// as RFC 3339 in UTC ("2026-12-31T23:59:59Z"); the document shows "2026-12-31 23:59:59 +0000 UTC". A NULL or
// unreadable time is the zero time, 0001-01-01 00:00:00 UTC.
#pragma once

#include <string>
#include <string_view>

namespace qvvideoad {

inline constexpr std::string_view kZeroTime = "0001-01-01T00:00:00Z";

// The RFC 3339 form of a DATETIME text; kZeroTime for anything else.
std::string ExpiryFromDatabase(std::string_view datetime);

// The document's text of an RFC 3339 UTC time: date, blank, time (a fraction only when it is not zero), then
// " +0000 UTC". A text that is not such a time shows as the zero time.
std::string ExpiresText(std::string_view rfc3339);

}  // namespace qvvideoad
