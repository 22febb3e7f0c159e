/*
 * Builds SET's trailing expiry arguments from a nanosecond count, writing the amount as decimal
 * text in a fixed buffer.
 */
#include "qvredis/expiry.h"

#include <charconv>
#include <cstdint>

namespace qvredis {

ExpiryArgument MakeExpiryArgument(std::chrono::nanoseconds expiry) {
  using std::chrono::milliseconds;
  using std::chrono::seconds;
  ExpiryArgument argument;
  if (expiry <= std::chrono::nanoseconds::zero()) return argument;
  int64_t amount;
  // For example, 2 s gives "EX" 2, while 1.5 s gives "PX" 1500.
  if (expiry % seconds(1) == std::chrono::nanoseconds::zero()) {
    argument.unit = "EX";
    amount = std::chrono::duration_cast<seconds>(expiry).count();
  } else {
    argument.unit = "PX";
    amount = std::chrono::duration_cast<milliseconds>(expiry).count();
    // Truncation would turn 0.4 ms into 0, which Redis refuses.
    if (amount == 0) amount = 1;
  }
  auto [end, ec] = std::to_chars(argument.digits, argument.digits + sizeof argument.digits, amount);
  (void)ec;  // an int64_t always fits
  argument.length = static_cast<size_t>(end - argument.digits);
  return argument;
}

}  // namespace qvredis
