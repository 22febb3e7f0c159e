// The viewer. "consent" stands directly in the user object (not in its ext), and "buyerid" is added.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "json/fields.h"
#include "json/list.h"
#include "json/raw_json.h"
#include "openrtb/openrtb25/data.h"
#include "openrtb/openrtb25/device.h"

namespace openrtb25 {

struct User {
  std::string ID;
  // Read from the user object itself. A consent string sent only inside "ext" stays in Ext and
  // leaves this empty.
  std::string Consent;
  std::string BuyerID;
  std::string BuyerUID;
  int64_t YOB = 0;
  std::string Gender;
  std::string Keywords;
  std::string CustomData;
  // The Geo record comes from the 2.5 device header and is shared with the device's location.
  std::optional<openrtb25::Geo> Geo;
  qvjson::List<openrtb25::Data> Data;
  qvjson::RawJson Ext;

  QV_RECORD_FIELDS(User,
                   QV_FIELD(ID, "id"),
                   QV_FIELD(Consent, "consent"),
                   QV_FIELD(BuyerID, "buyerid"),
                   QV_FIELD(BuyerUID, "buyeruid"),
                   QV_FIELD(YOB, "yob"),
                   QV_FIELD(Gender, "gender"),
                   QV_FIELD(Keywords, "keywords"),
                   QV_FIELD(CustomData, "customdata"),
                   QV_FIELD(Geo, "geo"),
                   QV_FIELD(Data, "data"),
                   QV_FIELD(Ext, "ext"))
};

}  // namespace openrtb25
