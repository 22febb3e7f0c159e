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

  const qvdb::Arg name[] = {dsp_name};
  auto [rows, err] = qvdb::DbConnect().Query(kByName, name);
  if (err) {
    lookup.err = std::move(err);
    return lookup;
  }
  // Every row of the name is compared, the matching one or not, and the first match (lowest id) is kept.
  bool found = false;
  std::string stored_name, stored_key;
  valueEx candidate;
  while (rows.Next()) {
    stored_name.clear();
    stored_key.clear();
    candidate = valueEx();
    (void)rows.Scan(stored_name, stored_key, candidate.Dsp_id, candidate.Admin_share, candidate.WebResponseType,
                    candidate.VideoResponseType, candidate.DS);
    // The key is compared on every row, whatever its name, so the time taken tells nothing about the key.
    const bool same_key = qvextrafunc::SameSecret(stored_key, key);
    if (same_key && stored_name == dsp_name && !found) {
      account = std::move(candidate);
      found = true;
    }
  }
  if (StoreFailed(rows.Err())) lookup = DspLookup{valueEx(), rows.Err()};
  return lookup;
}

valueEx GetDspId(std::string_view dsp_name, std::string_view key, int64_t bid) {
  return LookupDspAccount(dsp_name, key, bid).account;
}

}  // namespace qvtables
