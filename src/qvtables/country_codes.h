// Conversion of three-letter country codes to the ad server's own country codes (table rv_qv_country).
//
// A code is looked up in an in-process cache of definite answers (60 s), then in Redis under "country:" + code
// (so no other key, such as a cookie id, can name it), then in MySQL; what MySQL answers for certain (a row, or
// "no row", which converts to the empty text) is stored in Redis and in the process for 60 seconds; a code read
// from Redis stays in the process for a second only, so a change shows within 61 seconds. A failed
// query converts to the empty text for this call only and is not stored. Log lines: a Redis miss writes
// "Key : " <code> " expired or error in getting redis key: " <error>; a failed Redis store writes
// "Error in setting redis key: " <error>, with the code before the error for the request's own code.
#pragma once

#include <string>
#include <string_view>

#include "qvredis/redis_client.h"

namespace qvtables {

// Where the converted code comes from; only the wording of a failed store's log line depends on it.
enum class CodeOrigin { kListed, kRequest };

class CountryCodes {
 public:
  virtual ~CountryCodes() = default;
  // The country code stored for `alpha3` as the table gives it (case kept); "" when there is none.
  virtual std::string Convert(std::string_view alpha3, CodeOrigin origin) const = 0;
};

// The conversion through the stores. `cache` must outlive the object.
class StoredCountryCodes final : public CountryCodes {
 public:
  explicit StoredCountryCodes(const qvredis::RedisClient& cache) : cache_(cache) {}
  std::string Convert(std::string_view alpha3, CodeOrigin origin) const override;

  // Forgets the in-process answers (tests).
  static void ForgetLocalAnswers();

 private:
  const qvredis::RedisClient& cache_;
};

}  // namespace qvtables
