// The exchange (demand-side account) lookup that identifies the caller of a bid request.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "qvdb/error.h"

namespace qvtables {

// One exchange account of `rv_qv_dsp`. `Dmp_pixel` has no column and is always empty.
struct valueEx {
  int64_t Dsp_id = 0;
  std::string Dmp_pixel;
  double Admin_share = 0;
  std::string WebResponseType;
  std::string VideoResponseType;
  std::string DS;
  bool operator==(const valueEx&) const = default;
};

// An account lookup: the account (all zero or empty when none), and the database's error when the lookup could
// not be made (unreachable, query refused). No match is no error: only a lookup without `err` is a definite
// "no such account".
struct DspLookup {
  valueEx account;
  qvdb::Error err;
  // No match, yet an active account has exactly the caller's name: the caller's key is wrong.
  bool name_known = false;
};

// The active account (status 1) whose id is `bid` when `bid` is not 0; else the active account whose
// `dsp_portal_name` is exactly `dsp_name` (byte for byte: the database's collation alone would also match other
// letter cases and trailing blanks) and whose `auth_key` is exactly `key`, compared byte for byte in constant
// time. An empty name or key matches no account and sends no query. When several accounts match, the one with
// the lowest id. A NULL column reads as zero or empty for itself alone. Neither function logs.
DspLookup LookupDspAccount(std::string_view dsp_name, std::string_view key, int64_t bid);

// The active accounts of one portal name as the database holds them, key included: what an account cache keeps,
// so that the caller's key is still compared in the program.
struct StoredAccount {
  std::string name;
  std::string key;
  valueEx account;
};
struct NamedAccounts {
  std::vector<StoredAccount> rows;  // lowest id first
  qvdb::Error err;                  // set when the database could not be asked: then `rows` is empty
};

// The active accounts whose `dsp_portal_name` the database's collation matches to `dsp_name`. No row is no
// error: only a read without `err` is a definite answer.
NamedAccounts ReadAccountsNamed(std::string_view dsp_name);

// The first of `rows` whose name is exactly `dsp_name` and whose key is exactly `key`; every row's key is
// compared in constant time, whatever its name, so the time taken tells nothing about the key.
valueEx MatchAccount(const std::vector<StoredAccount>& rows, std::string_view dsp_name, std::string_view key);

// The lookup of `rows` for the caller: MatchAccount's account, and whether a failed match knew the name.
DspLookup LookupIn(const std::vector<StoredAccount>& rows, std::string_view dsp_name, std::string_view key);

// The account of LookupDspAccount; all members zero or empty when none matches or the database fails.
valueEx GetDspId(std::string_view dsp_name, std::string_view key, int64_t bid);

}  // namespace qvtables
