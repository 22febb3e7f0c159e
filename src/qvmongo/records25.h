// The stored records of OpenRTB 2.5 requests and responses.
#pragma once

#include <tuple>

#include "openrtb/openrtb25/bid_request.h"
#include "qvmongo/records.h"

namespace qvmongo {

struct Parts25 {
  using Geo = openrtb25::Geo;
  using Device = openrtb25::Device;
  using Site = openrtb25::Site;
  using User = openrtb25::User;
  using Deal = openrtb25::Deal;
};

using SerializeRequestData25 = RequestRecord<Parts25>;

// The 2.5 response record: `ad_id` follows `test_win_notice`.
struct SerializeResponseData25 : ResponseMembers<SerializeRequestData25> {
  using ResponseMembers::ResponseMembers;

  static constexpr auto Fields() { return std::tuple_cat(KeysBeforeAdId(), AdIdKey(), KeysAfterAdId()); }
};

}  // namespace qvmongo
