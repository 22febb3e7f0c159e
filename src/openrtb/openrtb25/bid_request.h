// The OpenRTB 2.5 bid request as the endpoint decodes it: exactly the members held here are kept, and the
// stored copy of a request is written back from them. Decode with qvjson::Decode, encode with qvjson::Encode.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "json/fields.h"
#include "json/list.h"
#include "json/raw_json.h"
#include "openrtb/openrtb25/device.h"
#include "openrtb/openrtb25/errors.h"
#include "openrtb/openrtb25/impression.h"
#include "openrtb/openrtb25/inventory.h"
#include "openrtb/openrtb25/pmp.h"
#include "openrtb/openrtb25/user.h"

namespace openrtb25 {

struct Regulations {
  int64_t Coppa = 0;
  qvjson::RawJson Ext;

  QV_RECORD_FIELDS(Regulations, QV_FIELD(Coppa, "coppa"), QV_FIELD(Ext, "ext"))
};

struct Source {
  int64_t FinalSaleDecision = 0;
  std::string TransactionID;
  std::string PaymentChain;
  qvjson::RawJson Ext;

  QV_RECORD_FIELDS(Source,
                   QV_FIELD(FinalSaleDecision, "fd"),
                   QV_FIELD(TransactionID, "tid"),
                   QV_FIELD(PaymentChain, "pchain"),
                   QV_FIELD(Ext, "ext"))
};

// Not part of the request: the targeting driver fills it from the request's "bcat", "badv" and "bapp".
struct Restrictions {
  qvjson::List<std::string> Bcat;
  qvjson::List<std::string> Badv;
  qvjson::List<std::string> Bapp;

  QV_RECORD_FIELDS(Restrictions, QV_FIELD(Bcat, "bcat"), QV_FIELD(Badv, "badv"), QV_FIELD(Bapp, "bapp"))
};

// "at" has no default here (an absent "at" is 0, written back as 0); "pmp" is a request-level private
// marketplace beside those of the impressions.
struct BidRequest {
  std::string ID;
  qvjson::List<Impression> Imp;
  std::optional<openrtb25::Site> Site;
  std::optional<openrtb25::App> App;
  std::optional<openrtb25::Device> Device;
  std::optional<openrtb25::User> User;
  int64_t Test = 0;
  int64_t AuctionType = 0;
  int64_t TMax = 0;
  qvjson::List<std::string> WSeat;
  qvjson::List<std::string> BSeat;
  qvjson::List<std::string> WLang;
  int64_t AllImps = 0;
  qvjson::List<std::string> Cur;
  qvjson::List<std::string> Bcat;
  qvjson::List<std::string> BAdv;
  qvjson::List<std::string> BApp;
  std::optional<openrtb25::Source> Source;
  std::optional<Regulations> Regs;
  qvjson::RawJson Ext;
  std::optional<openrtb25::Pmp> Pmp;

  // In order: no "id": ErrInvalidReqNoID; no impressions: ErrInvalidReqNoImps; both site and app:
  // ErrInvalidReqMultiInv; else the first error of an impression's own check.
  const Error* Validate() const;

  QV_RECORD_FIELDS(BidRequest,
                   QV_FIELD(ID, "id", qvjson::kAlways),
                   QV_FIELD(Imp, "imp"),
                   QV_FIELD(Site, "site"),
                   QV_FIELD(App, "app"),
                   QV_FIELD(Device, "device"),
                   QV_FIELD(User, "user"),
                   QV_FIELD(Test, "test"),
                   QV_FIELD(AuctionType, "at", qvjson::kAlways),
                   QV_FIELD(TMax, "tmax"),
                   QV_FIELD(WSeat, "wseat"),
                   QV_FIELD(BSeat, "bseat"),
                   QV_FIELD(WLang, "wlang"),
                   QV_FIELD(AllImps, "allimps"),
                   QV_FIELD(Cur, "cur"),
                   QV_FIELD(Bcat, "bcat"),
                   QV_FIELD(BAdv, "badv"),
                   QV_FIELD(BApp, "bapp"),
                   QV_FIELD(Source, "source"),
                   QV_FIELD(Regs, "regs"),
                   QV_FIELD(Ext, "ext"),
                   QV_FIELD(Pmp, "pmp"))
};

}  // namespace openrtb25
