#include "qvtables/dsp_account.h"

#include <algorithm>

#include "qvdb/qvdb.h"
#include "qvextrafunc/text.h"

namespace qvtables {
namespace {

// The name and key come first so that a row whose later columns fail to read can still be matched.
constexpr char kByName[] =
    "SELECT dsp_portal_name, auth_key, id, admin_share, web_response_type, video_response_type, digital_signature "
    "FROM rv_qv_dsp WHERE dsp_portal_name = ? AND status = '1' ORDER BY id";
constexpr char kById[] =
    "SELECT id, admin_share, web_response_type, video_response_type, digital_signature "
    "FROM rv_qv_dsp WHERE id = ? AND status = '1'";

// An error of the server or the client library; this package's own ("no rows", a column that does not read)
// carry no error number and are answers, not failures of the store.
bool StoreFailed(const qvdb::Error& err) { return err && err.code() != 0; }

}  // namespace

DspLookup LookupDspAccount(std::string_view dsp_name, std::string_view key, int64_t bid) {
  DspLookup lookup;
  valueEx& account = lookup.account;
  if (bid != 0) {
    // A read error is not reported: what was read before it stays.
    qvdb::Error err =
        qvdb::DbQueryRow(kById, bid)
            .Scan(account.Dsp_id, account.Admin_share, account.WebResponseType, account.VideoResponseType, account.DS);
    if (StoreFailed(err)) lookup = DspLookup{valueEx(), std::move(err)};
    return lookup;
  }
  if (dsp_name.empty() || key.empty()) return lookup;
  NamedAccounts named = ReadAccountsNamed(dsp_name);
  if (named.err) {
    lookup.err = std::move(named.err);
    return lookup;
  }
  return LookupIn(named.rows, dsp_name, key);
}

NamedAccounts ReadAccountsNamed(std::string_view dsp_name) {
  NamedAccounts named;
  const qvdb::Arg name[] = {dsp_name};
  auto [rows, err] = qvdb::DbConnect().Query(kByName, name);
  if (err) {
    named.err = std::move(err);
    return named;
  }
  while (rows.Next()) {
    StoredAccount& stored = named.rows.emplace_back();
    // A column that does not read leaves it and the later ones zero or empty.
    (void)rows.Scan(stored.name, stored.key, stored.account.Dsp_id, stored.account.Admin_share,
                    stored.account.WebResponseType, stored.account.VideoResponseType, stored.account.DS);
  }
  if (StoreFailed(rows.Err())) named = NamedAccounts{{}, rows.Err()};
  return named;
}

valueEx MatchAccount(const std::vector<StoredAccount>& rows, std::string_view dsp_name, std::string_view key) {
  const StoredAccount* match = nullptr;
  for (const StoredAccount& stored : rows) {
    const bool same_key = qvextrafunc::SameSecret(stored.key, key);
    if (same_key && stored.name == dsp_name && !match) match = &stored;
  }
  return match ? match->account : valueEx();
}

DspLookup LookupIn(const std::vector<StoredAccount>& rows, std::string_view dsp_name, std::string_view key) {
  DspLookup lookup;
  lookup.account = MatchAccount(rows, dsp_name, key);
  if (lookup.account.Dsp_id == 0) {
    lookup.name_known =
        std::any_of(rows.begin(), rows.end(), [&](const StoredAccount& row) { return row.name == dsp_name; });
  }
  return lookup;
}

valueEx GetDspId(std::string_view dsp_name, std::string_view key, int64_t bid) {
  return LookupDspAccount(dsp_name, key, bid).account;
}

}  // namespace qvtables
