/*
 * Converts alpha-3 country codes through a process-wide LocalCache, then the read-through Redis
 * helper with a MySQL loader. Convert checks the local cache first, then builds the prefixed key.
 * It lets ReadThroughLoaded consult Redis or run the query and store the result. Each definite
 * answer is copied back into the local cache for the lifetime the helper reports.
 */
#include "qvtables/country_codes.h"

#include <string>

#include "json/fields.h"
#include "qvdb/qvdb.h"
#include "qvextrafunc/local_cache.h"
#include "qvlogger/log.h"
#include "qvredis/read_through.h"

namespace qvtables {
namespace {

// The cache record of one conversion.
struct Ccode {
  std::string Country_code;

  QV_RECORD_FIELDS(Ccode, QV_FIELD(Country_code, "Country_code", qvjson::kAlways))
};

constexpr std::string_view kKeyPrefix = "country:";
constexpr char kQuery[] = "SELECT country_code FROM rv_qv_country WHERE iso_countycode_alpha3 = ?";

qvextrafunc::LocalCache<std::string>& LocalAnswers() {
  // Shared by every StoredCountryCodes in the process and built on first use; ForgetLocalAnswers
  // empties this same instance.
  static qvextrafunc::LocalCache<std::string> answers({.capacity = 4096, .lifetime = qvredis::kCacheLifetime});
  return answers;
}

}  // namespace

std::string StoredCountryCodes::Convert(std::string_view alpha3, CodeOrigin origin) const {
  if (std::optional<std::string> known = LocalAnswers().Find(alpha3)) return std::move(*known);
  std::string key(kKeyPrefix);
  key += alpha3;
  qvredis::Loaded<Ccode> found = qvredis::ReadThroughLoaded<Ccode>(
      cache_, key,
      [&] {
        qvredis::Loaded<Ccode> loaded;
        qvdb::Error err = qvdb::DbQueryRow(kQuery, alpha3).Scan(loaded.value.Country_code);
        if (err.IsNoRows()) loaded.value.Country_code.clear();
        // Only a row or no rows is definite. Any other error clears the text and leaves the answer
        // indefinite, so the caller gets an empty text that is not kept in the local cache.
        loaded.definite = !err || err.IsNoRows();
        if (!loaded.definite) loaded.value.Country_code.clear();
        return loaded;
      },
      [alpha3](std::string_view, const qvredis::Error& err) {
        QV_LOG("Key : ", alpha3, " expired or error in getting redis key: ", err);
      },
      [alpha3, origin](std::string_view, const qvredis::Error& err) {
        if (origin == CodeOrigin::kRequest) {
          QV_LOG("Error in setting redis key: ", alpha3, err);
        } else {
          QV_LOG("Error in setting redis key: ", err);
        }
      });
  if (found.definite) LocalAnswers().Put(alpha3, found.value.Country_code, found.local_lifetime);
  return std::move(found.value.Country_code);
}

void StoredCountryCodes::ForgetLocalAnswers() { LocalAnswers().Clear(); }

}  // namespace qvtables
