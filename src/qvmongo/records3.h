// The stored records of OpenRTB 3.0 requests and responses.
#pragma once

#include <tuple>

#include "openrtb/openrtb3/request.h"
#include "qvmongo/records.h"

namespace qvmongo {

struct Parts3 {
  using Geo = openrtb3::Geo;
  using Device = openrtb3::Device;
  using Site = openrtb3::Site;
  using User = openrtb3::User;
  using Deal = openrtb3::Deal;
};

using SerializeRequestData = RequestRecord<Parts3>;

// The 3.0 response record: `ad_id` comes last.
struct SerializeResponseData : ResponseMembers<SerializeRequestData> {
  using ResponseMembers::ResponseMembers;

  static constexpr auto Fields() { return std::tuple_cat(KeysBeforeAdId(), KeysAfterAdId(), AdIdKey()); }
};

}  // namespace qvmongo
