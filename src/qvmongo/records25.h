// The stored records of OpenRTB 2.5 requests and responses.
#pragma once

#include <cstdint>
#include <optional>
#include <tuple>

#include "openrtb/openrtb25/bid_request.h"
#include "qvmongo/records.h"

namespace qvmongo {

// Deals and private flags by impression: only the impressions that have a pmp object have a place (their
// positions count every impression).
struct Parts25 {
  using Geo = openrtb25::Geo;
  using Device = openrtb25::Device;
  using Site = openrtb25::Site;
  using User = openrtb25::User;
  using Item = openrtb25::Impression;

  static const qvjson::List<openrtb25::Deal>* DealsOf(const Item& imp) { return imp.Pmp ? &imp.Pmp->Deals : nullptr; }
  static std::optional<int64_t> PrivateOf(const Item& imp) {
    if (!imp.Pmp) return std::nullopt;
    return imp.Pmp->Private;
  }
};

using RequestParts25 = RequestParts<Parts25>;

// The 2.5 response record: `ad_id` follows `test_win_notice`.
struct SerializeResponseData25 : ResponseMembers {
  using ResponseMembers::ResponseMembers;

  static constexpr auto Fields() { return std::tuple_cat(KeysBeforeAdId(), AdIdKey(), KeysAfterAdId()); }
};

}  // namespace qvmongo
