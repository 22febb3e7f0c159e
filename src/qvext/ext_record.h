// The extension of a 3.0 bid request as the extension filter reads it.
//
// Decoded leniently, member by member: names match exactly, else without regard to letter case; a member whose
// value has another type than its field leaves that field empty and the others are still read (also inside
// `ads_txt` and `google`); unknown members are skipped; a text that is not valid JSON, or not an object, leaves
// the whole record empty. Every call decodes into a fresh record.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/fields.h"

namespace qvext {

struct Ads_txt {
  int64_t Status = 0;
  std::string Auth_id;
  std::string Pub_id;

  QV_RECORD_FIELDS(Ads_txt, QV_FIELD(Status, "status"), QV_FIELD(Auth_id, "auth_id"), QV_FIELD(Pub_id, "pub_id"))
};

struct Detected_vertical {
  int64_t Id = 0;
  double Weight = 0;

  QV_RECORD_FIELDS(Detected_vertical, QV_FIELD(Id, "id"), QV_FIELD(Weight, "weight"))
};

struct Google {
  std::vector<qvext::Detected_vertical> Detected_vertical;

  QV_RECORD_FIELDS(Google, QV_FIELD(Detected_vertical, "detected_vertical"))
};

struct Ext {
  std::string SSP;
  std::string At;
  std::optional<qvext::Ads_txt> Ads_txt;
  std::optional<qvext::Google> Google;
  double WT = 0;

  QV_RECORD_FIELDS(Ext, QV_FIELD(SSP, "ssp"), QV_FIELD(At, "at"), QV_FIELD(Ads_txt, "ads_txt"),
                   QV_FIELD(Google, "google"), QV_FIELD(WT, "wt"))
};

Ext DecodeExt(std::string_view json);

}  // namespace qvext
