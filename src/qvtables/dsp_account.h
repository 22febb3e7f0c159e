// The exchange (demand-side account) lookup that identifies the caller of a bid request.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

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

// The active account (status 1) whose id is `bid` when `bid` is not 0; else the active account named
// `dsp_name` whose `auth_key` is exactly `key`, compared byte for byte in constant time, never through the
// database's collation. An empty name or key matches no account and sends no query. When several accounts
// match, the one with the lowest id. All members zero or empty when none matches or the database fails; a
// NULL column reads as zero or empty for itself alone.
valueEx GetDspId(std::string_view dsp_name, std::string_view key, int64_t bid);

}  // namespace qvtables
