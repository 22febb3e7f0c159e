// The line every part of the bidder writes when it recovers from a failure and carries on:
// "Error occured : " <failure> " Recovered from panic", as a line of operands at the place that recovered.
#pragma once

#include <source_location>
#include <string_view>

namespace qvlogger {

// Logs `what` as a recovered failure at `where`. Never throws.
void LogRecoveredFailure(std::string_view what,
                         const std::source_location& where = std::source_location::current()) noexcept;

// Logs the exception being handled (its what(), or "unknown failure") as a recovered failure at `where`. Call it
// only inside a catch block.
void LogCurrentFailure(const std::source_location& where = std::source_location::current()) noexcept;

}  // namespace qvlogger
