// The stored records of OpenRTB 3.0 requests and responses.
#pragma once

#include <cstdint>
#include <optional>
#include <tuple>

#include "openrtb/openrtb3/request.h"
#include "qvmongo/records.h"

namespace qvmongo {

// Deals and private flags by item: every item has a place, with its deal list (possibly empty).
struct Parts3 {
  using Geo = openrtb3::Geo;
  using Device = openrtb3::Device;
  using Site = openrtb3::Site;
  using User = openrtb3::User;
  using Item = openrtb3::Item;

  static const qvjson::List<openrtb3::Deal>* DealsOf(const Item& item) { return &item.Deal; }
  static std::optional<int64_t> PrivateOf(const Item& item) { return item.Private; }
};

using RequestParts3 = RequestParts<Parts3>;

// The 3.0 response record: `ad_id` comes last.
struct SerializeResponseData : ResponseMembers {
  using ResponseMembers::ResponseMembers;

  static constexpr auto Fields() { return std::tuple_cat(KeysBeforeAdId(), KeysAfterAdId(), AdIdKey()); }
};

}  // namespace qvmongo
