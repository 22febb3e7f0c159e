// How an expiry travels in a SET command.
#pragma once

#include <chrono>
#include <cstddef>

namespace qvredis {

// The trailing arguments of SET for `expiry`: "EX" and whole seconds when the expiry is a whole number of
// seconds, "PX" and milliseconds otherwise (a positive expiry below one millisecond becomes 1, since Redis
// refuses 0), and none (`unit` null) for an expiry of 0 or less, which stores the key without expiry.
struct ExpiryArgument {
  const char* unit = nullptr;  // "EX", "PX" or null
  char digits[24] = {};
  size_t length = 0;
};

ExpiryArgument MakeExpiryArgument(std::chrono::nanoseconds expiry);

}  // namespace qvredis
