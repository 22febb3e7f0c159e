#include "qvtables/dsp_account_cache.h"

#include <utility>

namespace qvtables {

DspAccountCache::DspAccountCache(std::chrono::milliseconds lifetime, size_t capacity)
    : names_({.capacity = capacity, .lifetime = lifetime}) {}

DspLookup DspAccountCache::Lookup(std::string_view dsp_name, std::string_view key, Clock::time_point now) const {
  DspLookup lookup;
  // As the uncached lookup: an empty name or key matches no account and costs no query.
  if (dsp_name.empty() || key.empty()) return lookup;
  Rows rows = names_.Find(dsp_name, now).value_or(nullptr);
  if (!rows) {
    NamedAccounts named = ReadAccountsNamed(dsp_name);
    if (named.err) {
      lookup.err = std::move(named.err);
      return lookup;
    }
    rows = std::make_shared<const std::vector<StoredAccount>>(std::move(named.rows));
    names_.Put(dsp_name, rows, now);
  }
  lookup.account = MatchAccount(*rows, dsp_name, key);
  return lookup;
}

}  // namespace qvtables
