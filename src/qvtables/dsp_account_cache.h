// The exchange accounts of the bid requests' callers, kept in the process for a short time.
//
//   qvtables::DspAccountCache accounts(settings.mysql.account_cache);   // one for the process
//   qvtables::DspLookup lookup = accounts.Lookup(dsp, secret_key);
//
// Answers as LookupDspAccount with bid 0 does, but keeps the database's definite answer for a portal name (its
// active accounts with their keys, or none) for `lifetime`, never a failed read, so a passing database failure
// is answered as a failure for that call alone. Once an answer is half its lifetime old, the one lookup that
// comes first reads the name anew while the others go on with the kept answer (LookupKept answers from a kept
// answer that is not yet due and leaves the rest to Lookup, for callers that must not block); a failed read leaves the
// kept answer to run out. So the database is asked about twice per name and lifetime, and a stalled one holds one
// lookup for its time limit, not every lookup that comes while the first waits. The caller's
// key is compared with every kept key in constant time on each lookup, so a wrong key is never remembered as a
// right one and the time taken tells nothing about the key. At most `capacity` names are kept (names come from
// outside). Safe from any number of threads.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "qvextrafunc/local_cache.h"
#include "qvtables/dsp_account.h"

namespace qvtables {

class DspAccountCache {
 public:
  using Clock = std::chrono::steady_clock;

  explicit DspAccountCache(std::chrono::milliseconds lifetime, size_t capacity = 4096);

  DspLookup Lookup(std::string_view dsp_name, std::string_view key) const {
    return Lookup(dsp_name, key, Clock::now());
  }
  // The same at a time of the caller's clock (tests drive the lifetime without sleeping).
  DspLookup Lookup(std::string_view dsp_name, std::string_view key, Clock::time_point now) const;

  // The answer Lookup gives when it needs no database read (the name is kept and not due for a fresh read);
  // nothing when it does. Never blocks.
  std::optional<DspLookup> LookupKept(std::string_view dsp_name, std::string_view key) const {
    return LookupKept(dsp_name, key, Clock::now());
  }
  std::optional<DspLookup> LookupKept(std::string_view dsp_name, std::string_view key, Clock::time_point now) const;

 private:
  struct Kept {
    std::shared_ptr<const std::vector<StoredAccount>> rows;
    Clock::time_point read_at;
    std::shared_ptr<std::atomic<bool>> refreshing;  // set by the one lookup that reads the name anew
  };
  const Clock::duration refresh_after_;  // half the lifetime
  mutable qvextrafunc::LocalCache<Kept> names_;
};

}  // namespace qvtables
