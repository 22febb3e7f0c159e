// The stored request and response records, shared by both OpenRTB versions.
//
// The parts of a request that its request record and its response record both store (currencies, geo, device,
// site, user, deals, private flags) are read in place from the decoded request and built into BSON once per
// request (RequestParts), and kept with the stored request (KeptRequest); the request record and, later, its
// response record splice those built elements in as they stand (bson_form.h: SplicedElements). `Parts` names
// the model records a version stores and how it finds the deals and private flags.
#pragma once

#include <bson/bson.h>

#include <charconv>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "json/fields.h"
#include "json/list.h"
#include "qvlogger/text_form.h"
#include "qvmongo/bson_form.h"
#include "qvmongo/object_id.h"

namespace qvmongo {

template <typename T>
using Borrowed = std::reference_wrapper<const T>;

// Calls visit(position) for each position below `count` in the order of the positions' decimal texts ("10"
// before "2"): the order of keys such as "deal10" and "deal2" in a document built from a sorted map.
template <typename Visit>
void ForEachPositionInTextOrder(size_t count, Visit&& visit) {
  if (count == 0) return;
  visit(size_t{0});
  // Depth first over 1..count-1: a position's tens (p * 10 ...) come right after it.
  size_t position = 1;
  for (size_t left = count - 1; left > 0; --left) {
    visit(position);
    if (position * 10 < count) {
      position *= 10;
      continue;
    }
    if (position + 1 >= count) position /= 10;
    ++position;
    while (position % 10 == 0) position /= 10;
  }
}

// A sub-document with one member for each item that `Of` (a function of the item returning a pointer or an
// optional) gives a value for: its key is the record's key followed by the item's position ("deal0",
// "pmp2"), the members ordered by key as texts. The items must outlive it.
template <typename Item, auto Of>
struct ByPosition {
  Borrowed<std::vector<Item>> items;
};

template <typename Item, auto Of>
bool BsonAppend(bson_t* doc, std::string_view key, const ByPosition<Item, Of>& members) {
  char name[64];
  if (key.size() + 21 > sizeof name) return false;
  key.copy(name, key.size());
  const std::vector<Item>& items = members.items.get();
  return bson_detail::AppendSubDocument(doc, key, [&](bson_t* child) {
    bool ok = true;
    ForEachPositionInTextOrder(items.size(), [&](size_t position) {
      const auto value = Of(items[position]);
      if (!value) return;
      char* end = std::to_chars(name + key.size(), name + sizeof name, position).ptr;
      ok = AppendBsonValue(child, std::string_view(name, static_cast<size_t>(end - name)), *value) && ok;
    });
    return ok;
  });
}

// The parts of a request that its request and response records store alike, keys in this order, read in place
// from the decoded request (which must outlive it): the currencies joined by ",", the device's geo, the device,
// the site, the user, and by position the deal lists and the private-auction flags (`Parts` says of which
// items).
template <typename Parts>
struct RequestParts {
  using Item = typename Parts::Item;

  RequestParts(const qvjson::List<std::string>& currencies, const std::optional<typename Parts::Device>& device,
               const std::optional<typename Parts::Site>& site, const std::optional<typename Parts::User>& user,
               const std::vector<Item>& items)
      : Cur(qvlogger::ListText(currencies.items(), ",")),
        Geo(device ? device->Geo : kNoGeo),
        Device(device),
        Site(site),
        User(user),
        Deal{items},
        Pmp{items} {}

  std::string Cur;
  Borrowed<std::optional<typename Parts::Geo>> Geo;
  Borrowed<std::optional<typename Parts::Device>> Device;
  Borrowed<std::optional<typename Parts::Site>> Site;
  Borrowed<std::optional<typename Parts::User>> User;
  ByPosition<Item, &Parts::DealsOf> Deal;
  ByPosition<Item, &Parts::PrivateOf> Pmp;

  static constexpr bool kStoredDocument = true;
  QV_RECORD_FIELDS(RequestParts,
                   QV_FIELD(Cur, "cur", qvjson::kAlways),
                   QV_FIELD(Geo, "geo", qvjson::kAlways),
                   QV_FIELD(Device, "device", qvjson::kAlways),
                   QV_FIELD(Site, "site", qvjson::kAlways),
                   QV_FIELD(User, "user", qvjson::kAlways),
                   QV_FIELD(Deal, "deal", qvjson::kAlways),
                   QV_FIELD(Pmp, "pmp", qvjson::kAlways))

 private:
  static inline const std::optional<typename Parts::Geo> kNoGeo;
};

// What a recorded request keeps for its response records: the request id and the built parts, and its own
// object id and datetime.
struct KeptRequest {
  ObjectId ID;
  std::string RequestID;
  std::string Datetime;
  BuiltElements Parts;
};

// A request record, keys in this order: _id, requestId, data, bidderid, the request's parts (cur, geo, device,
// site, user, deal, pmp) and datetime.
struct RequestRecord {
  ObjectId ID;
  std::string_view RequestID;
  std::string_view Data;  // the decoded request written back as JSON
  int64_t Bidderid = 0;
  SplicedElements Parts;
  std::string_view Datetime;

  static constexpr bool kStoredDocument = true;
  QV_RECORD_FIELDS(RequestRecord,
                   QV_FIELD(ID, "_id", qvjson::kAlways),
                   QV_FIELD(RequestID, "requestId", qvjson::kAlways),
                   QV_FIELD(Data, "data", qvjson::kAlways),
                   QV_FIELD(Bidderid, "bidderid", qvjson::kAlways),
                   QV_FIELD(Parts, "parts", qvjson::kEmbedded),
                   QV_FIELD(Datetime, "datetime", qvjson::kAlways))
};

// The members of a response record. It is built for one insert, right before it, and borrows the answer and the
// kept request: both must outlive it. The two versions differ only in where `ad_id` stands: each declares its
// record as KeysBeforeAdId, `ad_id` and KeysAfterAdId in its own order.
struct ResponseMembers {
  ResponseMembers(const ObjectId& objid, std::string_view responseId, std::string_view data, int64_t dsp_id,
                  int64_t ad_id, std::string datetime, const KeptRequest& request)
      : ID(objid), ResponseID(responseId), Data(data), RequestID(request.RequestID), Bidderid(dsp_id),
        Parts(request.Parts.Spliced()), Datetime(std::move(datetime)), AdID(ad_id) {}

  ObjectId ID;
  std::string_view ResponseID;
  std::string_view Data;  // the response map written as JSON, empty when it could not be
  std::string_view RequestID;
  int64_t Bidderid;
  SplicedElements Parts;  // cur, geo, device, site, user, deal, pmp as the request record stored them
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
                      QV_FIELD(Parts, "parts", qvjson::kEmbedded),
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

// What a request saver hands back: the bid id, the object id in it, what the request keeps for its response
// records and whether it was stored. On failure: an empty id, an empty object id, an empty kept request and
// false.
struct SavedRequest {
  std::string responseId;
  ObjectId objid;
  KeptRequest reqData;
  bool ok = false;
};

}  // namespace qvmongo
