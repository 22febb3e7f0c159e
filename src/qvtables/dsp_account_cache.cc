/*
 * Answers account lookups for a portal name from a per-name cache of database reads. Lookup reads
 * through ReadAccountsNamed on a miss, or when the kept answer is half its lifetime old. Both
 * Lookup and LookupKept check the key with LookupIn over the kept rows.
 */
#include "qvtables/dsp_account_cache.h"

#include <optional>
#include <utility>

namespace qvtables {

DspAccountCache::DspAccountCache(std::chrono::milliseconds lifetime, size_t capacity)
    : refresh_after_(lifetime / 2), names_({.capacity = capacity, .lifetime = lifetime}) {}

DspLookup DspAccountCache::Lookup(std::string_view dsp_name, std::string_view key, Clock::time_point now) const {
  DspLookup lookup;
  // As the uncached lookup: an empty name or key matches no account and costs no query.
  if (dsp_name.empty() || key.empty()) return lookup;
  std::optional<Kept> kept = names_.Find(dsp_name, now);
  // exchange(true) returns the old flag, so only the first lookup that finds the answer due sees
  // false and reads. Every copy of that Kept shares the flag through its shared_ptr, and a new
  // Kept starts with its own false flag.
  const bool refresh = kept && now - kept->read_at >= refresh_after_ && !kept->refreshing->exchange(true);
  if (!kept || refresh) {
    NamedAccounts named = ReadAccountsNamed(dsp_name);
    if (!named.err) {
      kept = Kept{std::make_shared<const std::vector<StoredAccount>>(std::move(named.rows)), now,
                  std::make_shared<std::atomic<bool>>(false)};
      names_.Put(dsp_name, *kept, now);
    } else if (!kept) {
      lookup.err = std::move(named.err);
      return lookup;
    }
  }
  return LookupIn(*kept->rows, dsp_name, key);
}

std::optional<DspLookup> DspAccountCache::LookupKept(std::string_view dsp_name, std::string_view key,
                                                     Clock::time_point now) const {
  if (dsp_name.empty() || key.empty()) return Lookup(dsp_name, key, now);  // asks nothing of the database
  std::optional<Kept> kept = names_.Find(dsp_name, now);
  if (!kept || now - kept->read_at >= refresh_after_) return std::nullopt;
  return LookupIn(*kept->rows, dsp_name, key);
}

}  // namespace qvtables
