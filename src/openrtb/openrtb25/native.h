// The native object of an impression and the native request it carries. Unlike the standard, where "request"
// is a text holding the native request as encoded JSON, "request" (and the added "requestobj") hold the native
// request object itself; a text there fails the decode. Of the native request only the asset list is held.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "json/fields.h"
#include "json/list.h"
#include "json/raw_json.h"
#include "openrtb/openrtb25/media.h"

namespace openrtb25 {

struct Title {
  int64_t Len = 0;

  QV_RECORD_FIELDS(Title, QV_FIELD(Len, "len"))
};

// The MIME list is under "mime", where the standard has mimes.
struct Img {
  int64_t Type = 0;
  int64_t W = 0;
  int64_t Wmin = 0;
  int64_t H = 0;
  int64_t Hmin = 0;
  qvjson::List<std::string> Mime;

  QV_RECORD_FIELDS(Img,
                   QV_FIELD(Type, "type"),
                   QV_FIELD(W, "w"),
                   QV_FIELD(Wmin, "wmin"),
                   QV_FIELD(H, "h"),
                   QV_FIELD(Hmin, "hmin"),
                   QV_FIELD(Mime, "mime"))
};

struct DataN {
  int64_t Type = 0;
  int64_t Len = 0;

  QV_RECORD_FIELDS(DataN, QV_FIELD(Type, "type"), QV_FIELD(Len, "len"))
};

// "req" where the standard has required.
struct Asset {
  int64_t Id = 0;
  int64_t Req = 0;
  std::optional<openrtb25::Title> Title;
  std::optional<openrtb25::Img> Img;
  std::optional<DataN> Data;
  std::optional<openrtb25::Video> Video;

  QV_RECORD_FIELDS(Asset,
                   QV_FIELD(Id, "id"),
                   QV_FIELD(Req, "req"),
                   QV_FIELD(Title, "title"),
                   QV_FIELD(Img, "img"),
                   QV_FIELD(Data, "data"),
                   QV_FIELD(Video, "video"))
};

struct Nativefmt {
  qvjson::List<openrtb25::Asset> Asset;

  QV_RECORD_FIELDS(Nativefmt, QV_FIELD(Asset, "assets", qvjson::kAlways))
};

struct Native {
  std::optional<Nativefmt> Request;
  std::optional<Nativefmt> RequestObj;
  std::string Ver;
  qvjson::List<int64_t> API;
  qvjson::List<int64_t> BAttr;
  qvjson::RawJson Ext;

  QV_RECORD_FIELDS(Native,
                   QV_FIELD(Request, "request"),
                   QV_FIELD(RequestObj, "requestobj"),
                   QV_FIELD(Ver, "ver"),
                   QV_FIELD(API, "api"),
                   QV_FIELD(BAttr, "battr"),
                   QV_FIELD(Ext, "ext"))
};

}  // namespace openrtb25
