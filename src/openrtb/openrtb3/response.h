// Response-side records from which the 3.0 pipeline builds its seat bids; they are written as JSON inside the
// response map. Shaped after AdCOM's ad and media objects, with the differences stated per record.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "json/fields.h"
#include "json/list.h"
#include "json/raw_json.h"
#include "openrtb/openrtb25/response.h"

namespace openrtb3 {

// Click trackers under "trkr".
struct Link {
  std::string Url;
  qvjson::List<std::string> Trkr;

  QV_RECORD_FIELDS(Link, QV_FIELD(Url, "url"), QV_FIELD(Trkr, "trkr"))
};

struct TitleRes {
  std::string Text;

  QV_RECORD_FIELDS(TitleRes, QV_FIELD(Text, "text"))
};

// The markup of a video or an audio bid: "ctype" a list; no "mime".
struct VideoRes {
  int64_t Dur = 0;
  std::string Adm;
  std::string Curl;
  qvjson::List<int64_t> Api;
  qvjson::List<int64_t> Ctype;

  QV_RECORD_FIELDS(VideoRes,
                   QV_FIELD(Dur, "dur"),
                   QV_FIELD(Adm, "adm"),
                   QV_FIELD(Curl, "curl"),
                   QV_FIELD(Api, "api"),
                   QV_FIELD(Ctype, "ctype"))
};

using AudioRes = VideoRes;

// One asset of a native response: "required" where AdCOM has req; the image is a URL text under "img" with
// its own "w" and "h"; the data is a text; "adm" added.
struct Assetval {
  int64_t Id = 0;
  int64_t Required = 0;
  std::optional<TitleRes> Title;
  std::string Img;
  int64_t W = 0;
  int64_t H = 0;
  std::optional<VideoRes> Video;
  std::string Adm;
  std::string Data;
  std::optional<openrtb3::Link> Link;

  QV_RECORD_FIELDS(Assetval,
                   QV_FIELD(Id, "id", qvjson::kAlways),
                   QV_FIELD(Required, "required"),
                   QV_FIELD(Title, "title"),
                   QV_FIELD(Img, "img"),
                   QV_FIELD(W, "w"),
                   QV_FIELD(H, "h"),
                   QV_FIELD(Video, "video"),
                   QV_FIELD(Adm, "adm"),
                   QV_FIELD(Data, "data"),
                   QV_FIELD(Link, "link"))
};

struct Nativeres {
  qvjson::List<Assetval> Asset;
  std::optional<openrtb3::Link> Link;

  QV_RECORD_FIELDS(Nativeres, QV_FIELD(Asset, "asset"), QV_FIELD(Link, "link"))
};

// One event tracker of a display bid, with a single method.
struct EventRes {
  int64_t Type = 0;
  int64_t Method = 0;
  std::string URL;

  QV_RECORD_FIELDS(EventRes, QV_FIELD(Type, "type"), QV_FIELD(Method, "method"), QV_FIELD(URL, "url"))
};

// "ctype" a list; one "event" object, not a list.
struct DisplayRes {
  qvjson::List<int64_t> Ctype;
  std::string Adm;
  std::optional<EventRes> Event;
  std::optional<openrtb3::Nativeres> Native;

  QV_RECORD_FIELDS(DisplayRes,
                   QV_FIELD(Ctype, "ctype"),
                   QV_FIELD(Adm, "adm"),
                   QV_FIELD(Event, "event"),
                   QV_FIELD(Native, "native"))
};

// Only these members of AdCOM's ad.
struct Ad {
  std::string ID;
  qvjson::List<std::string> Adomain;
  qvjson::List<std::string> Cat;
  std::string Lang;
  qvjson::List<int64_t> Attr;

  QV_RECORD_FIELDS(Ad,
                   QV_FIELD(ID, "id"),
                   QV_FIELD(Adomain, "adomain"),
                   QV_FIELD(Cat, "cat"),
                   QV_FIELD(Lang, "lang"),
                   QV_FIELD(Attr, "attr"))
};

// A bid's "media". Unlike AdCOM, where the display, video and audio objects and the secure flag sit inside the
// ad object, they stand here beside it.
struct Media {
  std::optional<openrtb3::Ad> Ad;
  int64_t Secure = 0;
  std::optional<DisplayRes> Display;
  std::optional<VideoRes> Video;
  std::optional<AudioRes> Audio;

  QV_RECORD_FIELDS(Media,
                   QV_FIELD(Ad, "ad"),
                   QV_FIELD(Secure, "secure"),
                   QV_FIELD(Display, "display"),
                   QV_FIELD(Video, "video"),
                   QV_FIELD(Audio, "audio"))
};

struct Macro {
  std::string Key;
  std::string Value;
  qvjson::RawJson Ext;

  QV_RECORD_FIELDS(Macro, QV_FIELD(Key, "key", qvjson::kAlways), QV_FIELD(Value, "value"), QV_FIELD(Ext, "ext"))
};

// "nurl" added; "price" is left out when 0.
struct Bid {
  std::string ID;
  std::string Item;
  double Price = 0;
  std::string Deal;
  std::string CID;
  std::string Tactic;
  std::string PURL;
  std::string BURL;
  std::string NURL;
  std::string LURL;
  int64_t Exp = 0;
  std::string MID;
  qvjson::List<openrtb3::Macro> Macro;
  std::optional<openrtb3::Media> Media;
  qvjson::RawJson Ext;

  QV_RECORD_FIELDS(Bid,
                   QV_FIELD(ID, "id"),
                   QV_FIELD(Item, "item"),
                   QV_FIELD(Price, "price"),
                   QV_FIELD(Deal, "deal"),
                   QV_FIELD(CID, "cid"),
                   QV_FIELD(Tactic, "tactic"),
                   QV_FIELD(PURL, "purl"),
                   QV_FIELD(BURL, "burl"),
                   QV_FIELD(NURL, "nurl"),
                   QV_FIELD(LURL, "lurl"),
                   QV_FIELD(Exp, "exp"),
                   QV_FIELD(MID, "mid"),
                   QV_FIELD(Macro, "macro"),
                   QV_FIELD(Media, "media"),
                   QV_FIELD(Ext, "ext"))
};

struct SeatBid {
  std::string Seat;
  int8_t Package = 0;
  qvjson::List<openrtb3::Bid> Bid;
  qvjson::RawJson Ext;

  QV_RECORD_FIELDS(SeatBid,
                   QV_FIELD(Seat, "seat"),
                   QV_FIELD(Package, "package"),
                   QV_FIELD(Bid, "bid"),
                   QV_FIELD(Ext, "ext"))
};

// The response's "ext" is the one of the 2.5 response.
using MainExt = openrtb25::MainExt;

}  // namespace openrtb3
