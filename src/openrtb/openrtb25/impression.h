// An impression of a bid request, with its metrics.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "json/fields.h"
#include "json/list.h"
#include "json/raw_json.h"
#include "openrtb/openrtb25/errors.h"
#include "openrtb/openrtb25/media.h"
#include "openrtb/openrtb25/native.h"
#include "openrtb/openrtb25/pmp.h"

namespace openrtb25 {

struct Metric {
  std::string Type;
  double Value = 0;
  std::string Vendor;
  qvjson::RawJson Ext;

  QV_RECORD_FIELDS(Metric,
                   QV_FIELD(Type, "type", qvjson::kAlways),
                   QV_FIELD(Value, "value"),
                   QV_FIELD(Vendor, "vendor"),
                   QV_FIELD(Ext, "ext"))
};

// No clickbrowser member; "bidfloorcur" has no default. "metric" is written as null when absent.
struct Impression {
  std::string ID;
  qvjson::List<openrtb25::Metric> Metric;
  std::optional<openrtb25::Banner> Banner;
  std::optional<openrtb25::Video> Video;
  std::optional<openrtb25::Audio> Audio;
  std::optional<openrtb25::Native> Native;
  std::optional<openrtb25::Pmp> Pmp;
  std::string DisplayManager;
  std::string DisplayManagerVer;
  int64_t Instl = 0;
  std::string TagID;
  double BidFloor = 0;
  std::string BidFloorCurrency;
  int64_t Secure = 0;
  int64_t Exp = 0;
  qvjson::List<std::string> IFrameBuster;
  qvjson::RawJson Ext;

  // In order: no "id": ErrInvalidImpNoID; more than one of banner, video and native (audio is not counted):
  // ErrInvalidImpMultiAssets; a video that fails its own check: that check's error.
  const Error* Validate() const;

  QV_RECORD_FIELDS(Impression,
                   QV_FIELD(ID, "id", qvjson::kAlways),
                   QV_FIELD(Metric, "metric", qvjson::kAlways),
                   QV_FIELD(Banner, "banner"),
                   QV_FIELD(Video, "video"),
                   QV_FIELD(Audio, "audio"),
                   QV_FIELD(Native, "native"),
                   QV_FIELD(Pmp, "pmp"),
                   QV_FIELD(DisplayManager, "displaymanager"),
                   QV_FIELD(DisplayManagerVer, "displaymanagerver"),
                   QV_FIELD(Instl, "instl"),
                   QV_FIELD(TagID, "tagid"),
                   QV_FIELD(BidFloor, "bidfloor"),
                   QV_FIELD(BidFloorCurrency, "bidfloorcur"),
                   QV_FIELD(Secure, "secure"),
                   QV_FIELD(Exp, "exp"),
                   QV_FIELD(IFrameBuster, "iframebuster"),
                   QV_FIELD(Ext, "ext"))
};

}  // namespace openrtb25
