// The OpenRTB 3.0 request as the endpoint decodes it: the top-level JSON object of the body (there is no
// enclosing "openrtb" object). Exactly the members held here are kept, and the stored copy of a request is
// written back from them. Decode with qvjson::Decode, encode with qvjson::Encode.
//
// No member has a default: the standard's defaults ("at" 2, "cur" USD, "wseat" 1, "qty" 1) are not applied,
// and an absent member stays 0 or empty.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "json/fields.h"
#include "json/list.h"
#include "json/raw_json.h"
#include "openrtb/openrtb3/context.h"
#include "openrtb/openrtb3/item.h"

namespace openrtb3 {

// "fd" added from OpenRTB 2.5. The pipeline compares "ds" with the exchange's digital signature.
struct Source {
  int64_t FinalSaleDecision = 0;
  std::string TID;
  int64_t TS = 0;
  std::string DS;
  std::string DSMap;
  std::string Cert;
  std::string Digest;
  std::string PChain;
  qvjson::RawJson Ext;

  QV_RECORD_FIELDS(Source,
                   QV_FIELD(FinalSaleDecision, "fd"),
                   QV_FIELD(TID, "tid"),
                   QV_FIELD(TS, "ts"),
                   QV_FIELD(DS, "ds"),
                   QV_FIELD(DSMap, "dsmap"),
                   QV_FIELD(Cert, "cert"),
                   QV_FIELD(Digest, "digest"),
                   QV_FIELD(PChain, "pchain"),
                   QV_FIELD(Ext, "ext"))
};

// "item" is written as null when absent; "context" is held by value and always written, as {} when empty.
struct Request {
  std::string ID;
  int8_t Test = 0;
  int64_t TMax = 0;
  AuctionType AT = 0;
  qvjson::List<std::string> Cur;
  qvjson::List<std::string> Seat;
  int8_t WSeat = 0;
  std::string CData;
  std::optional<openrtb3::Source> Source;
  qvjson::List<openrtb3::Item> Item;
  int8_t Package = 0;
  openrtb3::Context Context;
  qvjson::RawJson Ext;

  QV_RECORD_FIELDS(Request,
                   QV_FIELD(ID, "id", qvjson::kAlways),
                   QV_FIELD(Test, "test"),
                   QV_FIELD(TMax, "tmax"),
                   QV_FIELD(AT, "at"),
                   QV_FIELD(Cur, "cur"),
                   QV_FIELD(Seat, "seat"),
                   QV_FIELD(WSeat, "wseat"),
                   QV_FIELD(CData, "cdata"),
                   QV_FIELD(Source, "source"),
                   QV_FIELD(Item, "item", qvjson::kAlways),
                   QV_FIELD(Package, "package"),
                   QV_FIELD(Context, "context", qvjson::kAlways),
                   QV_FIELD(Ext, "ext"))
};

}  // namespace openrtb3
