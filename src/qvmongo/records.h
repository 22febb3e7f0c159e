// The stored request and response records, shared by both OpenRTB versions.
//
// `Parts` names the model records a version stores: Geo, Device, Site, User and Deal.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "json/fields.h"
#include "json/list.h"
#include "qvmongo/object_id.h"

namespace qvmongo {

// A request record, keys in this order. `Deal` holds, for each impression or item that has deals, the key
// "deal" + its position in the request (from 0) and its deal list; `Pmp` the key "pmp" + the same position
// and its private-auction flag.
template <typename Parts>
struct RequestRecord {
  using DealMap = std::map<std::string, qvjson::List<typename Parts::Deal>>;
  using PmpMap = std::map<std::string, int64_t>;

  ObjectId ID;
  std::string RequestID;
  std::string Data;  // the decoded request written back as JSON
  int64_t Bidderid = 0;
  std::string Cur;
  std::optional<typename Parts::Geo> Geo;  // the device's
  std::optional<typename Parts::Device> Device;
  std::optional<typename Parts::Site> Site;
  std::optional<typename Parts::User> User;
  DealMap Deal;
  PmpMap Pmp;
  std::string Datetime;

  static constexpr bool kStoredDocument = true;
  QV_RECORD_FIELDS(RequestRecord,
                   QV_FIELD(ID, "_id", qvjson::kAlways),
                   QV_FIELD(RequestID, "requestId", qvjson::kAlways),
                   QV_FIELD(Data, "data", qvjson::kAlways),
                   QV_FIELD(Bidderid, "bidderid", qvjson::kAlways),
                   QV_FIELD(Cur, "cur", qvjson::kAlways),
                   QV_FIELD(Geo, "geo", qvjson::kAlways),
                   QV_FIELD(Device, "device", qvjson::kAlways),
                   QV_FIELD(Site, "site", qvjson::kAlways),
                   QV_FIELD(User, "user", qvjson::kAlways),
                   QV_FIELD(Deal, "deal", qvjson::kAlways),
                   QV_FIELD(Pmp, "pmp", qvjson::kAlways),
                   QV_FIELD(Datetime, "datetime", qvjson::kAlways))
};

// The members of a response record. It is built for one insert, right before it, and borrows the request
// record's parts instead of copying them: the request record must outlive it. The two versions differ only in
// where `ad_id` stands: each declares its record as KeysBeforeAdId, `ad_id` and KeysAfterAdId in its own order.
template <typename Request>
struct ResponseMembers {
  template <typename T>
  using Borrowed = std::reference_wrapper<const T>;

  ResponseMembers(const ObjectId& objid, std::string_view responseId, std::string_view data, int64_t dsp_id,
                  int64_t ad_id, std::string datetime, const Request& request)
      : ID(objid), ResponseID(responseId), Data(data), RequestID(request.RequestID), Bidderid(dsp_id),
        Cur(request.Cur), Geo(request.Geo), Device(request.Device), Site(request.Site), User(request.User),
        Deal(request.Deal), Pmp(request.Pmp), Datetime(std::move(datetime)), AdID(ad_id) {}

  ObjectId ID;
  std::string_view ResponseID;
  std::string_view Data;  // the response map written as JSON, empty when it could not be
  Borrowed<std::string> RequestID;
  int64_t Bidderid;
  Borrowed<std::string> Cur;
  Borrowed<decltype(Request::Geo)> Geo;
  Borrowed<decltype(Request::Device)> Device;
  Borrowed<decltype(Request::Site)> Site;
  Borrowed<decltype(Request::User)> User;
  Borrowed<typename Request::DealMap> Deal;
  Borrowed<typename Request::PmpMap> Pmp;
  // Counters and sums of the notices, clicks and impressions that come later.
  int32_t WinNotice = 0;
  int32_t LossNotice = 0;
  int32_t TestWinNotice = 0;
  double AdminShare = 0;
  double Price = 0;
  int32_t Click = 0;
  int32_t Impression = 0;
  std::string Datetime;
  int64_t AdID;

  static constexpr bool kStoredDocument = true;

  static constexpr auto KeysBeforeAdId() {
    using QvSelf = ResponseMembers;
    return std::tuple{QV_FIELD(ID, "_id", qvjson::kAlways),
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
                      QV_FIELD(TestWinNotice, "test_win_notice", qvjson::kAlways)};
  }
  static constexpr auto AdIdKey() {
    using QvSelf = ResponseMembers;
    return std::tuple{QV_FIELD(AdID, "ad_id", qvjson::kAlways)};
  }
  static constexpr auto KeysAfterAdId() {
    using QvSelf = ResponseMembers;
    return std::tuple{QV_FIELD(AdminShare, "adminshare", qvjson::kAlways),
                      QV_FIELD(Price, "price", qvjson::kAlways),
                      QV_FIELD(Click, "click", qvjson::kAlways),
                      QV_FIELD(Impression, "impression", qvjson::kAlways),
                      QV_FIELD(Datetime, "datetime", qvjson::kAlways)};
  }
};

// What a request saver hands back: the bid id, the object id in it, the stored record and whether it was
// stored. On failure: an empty id, an empty object id, an empty record and false.
template <typename Record>
struct SavedRequest {
  std::string responseId;
  ObjectId objid;
  Record reqData;
  bool ok = false;
};

}  // namespace qvmongo
