/*
 * Helpers for the banner search tests: reading back the logged getAd calls, taking the ad ids of a
 * candidate list, and checking that a search kept its rows' order.
 */
#include "support/banner_testing.h"

namespace banner_testing {

std::vector<GetAdCall> GetAdCalls(int64_t dsp_id) {
  std::vector<GetAdCall> calls;
  auto [rows, err] = qvdb::DbQuery(
      "SELECT width, height, dsp_id, storagetype, is_pmp FROM test_getad_calls WHERE dsp_id = ? ORDER BY id", dsp_id);
  EXPECT_FALSE(err) << err.text();
  // Failures are reported with EXPECT and do not stop the test, so a bad row still adds a call.
  while (rows.Next()) {
    GetAdCall& call = calls.emplace_back();
    qvdb::Error scan = rows.Scan(call.width, call.height, call.dsp_id, call.storagetype, call.is_pmp);
    EXPECT_FALSE(scan) << scan.text();
  }
  return calls;
}

std::vector<int64_t> Ids(const qvgetad::CandidateList& list) {
  std::vector<int64_t> ids;
  for (const qvgetad::GetAd& ad : list) ids.push_back(ad.Ad_id);
  return ids;
}

bool IsOrderedSelection(const std::vector<int64_t>& got, const std::vector<int64_t>& all) {
  size_t at = 0;  // the row of `all` that the previous record came from
  bool started = false;
  for (int64_t id : got) {
    // With all {1,2,3}, got {1,1,3} passes: the second 1 is a copy, and 3 is found searching from
    // row 1. got {2,1} fails, because 1 is not found after row 1.
    if (started && all[at] == id) continue;  // a copy of the same row
    size_t next = started ? at + 1 : 0;
    while (next < all.size() && all[next] != id) ++next;
    if (next == all.size()) return false;
    at = next;
    started = true;
  }
  return true;
}

}  // namespace banner_testing
