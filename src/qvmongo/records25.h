// The stored records of OpenRTB 2.5 requests and responses.
#pragma once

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

  static constexpr bool kStoredDocument = true;
  QV_RECORD_FIELDS(SerializeResponseData25,
                   QV_FIELD(ID, "_id", qvjson::kAlways),
                   QV_FIELD(ResponseID, "responseId", qvjson::kAlways),
                   QV_FIELD(Data, "data", qvjson::kAlways),
                   QV_FIELD(RequestID, "requestid", qvjson::kAlways),
                   QV_FIELD(Bidderid, "bidderid", qvjson::kAlways),
                   QV_FIELD(Cur, "cur", qvjson::kAlways),
                   QV_FIELD(Geo, "geo", qvjson::kAlways),
                   QV_FIELD(Device, "device", qvjson::kAlways),
                   QV_FIELD(Site, "site", qvjson::kAlways),
                   QV_FIELD(User, "user", qvjson::kAlways),
                   QV_FIELD(Deal, "deal", qvjson::kAlways),
                   QV_FIELD(Pmp, "pmp", qvjson::kAlways),
                   QV_FIELD(WinNotice, "win_notice", qvjson::kAlways),
                   QV_FIELD(LossNotice, "loss_notice", qvjson::kAlways),
                   QV_FIELD(TestWinNotice, "test_win_notice", qvjson::kAlways),
                   QV_FIELD(AdID, "ad_id", qvjson::kAlways),
                   QV_FIELD(AdminShare, "adminshare", qvjson::kAlways),
                   QV_FIELD(Price, "price", qvjson::kAlways),
                   QV_FIELD(Click, "click", qvjson::kAlways),
                   QV_FIELD(Impression, "impression", qvjson::kAlways),
                   QV_FIELD(Datetime, "datetime", qvjson::kAlways))
};

}  // namespace qvmongo
