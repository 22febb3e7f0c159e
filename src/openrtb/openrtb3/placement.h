// What an item offers: its placement, with the display, video and audio subtypes and the native format of a
// display placement (AdCOM's placement objects, reduced to the members held here).
//
// These records nest into one another: a video or audio placement names display placements as companions, and
// a display placement's native format may ask for a video asset. So they are declared together, the asset
// format last, and the native format holds its assets in a list, which allows the asset to be declared later.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "json/fields.h"
#include "json/list.h"
#include "openrtb/openrtb25/native.h"

namespace openrtb3 {

struct Asset;

// Only width and height of AdCOM's display format; both always written.
struct Displayfmt {
  int64_t W = 0;
  int64_t H = 0;

  QV_RECORD_FIELDS(Displayfmt, QV_FIELD(W, "w", qvjson::kAlways), QV_FIELD(H, "h", qvjson::kAlways))
};

// An event the placement can track: only its type and methods; both always written.
struct Event {
  int64_t Type = 0;
  qvjson::List<int64_t> Method;

  QV_RECORD_FIELDS(Event, QV_FIELD(Type, "type", qvjson::kAlways), QV_FIELD(Method, "method", qvjson::kAlways))
};

// The native format: only its asset list, always written.
struct Nativefmt {
  qvjson::List<openrtb3::Asset> Asset;

  QV_RECORD_FIELDS(Nativefmt, QV_FIELD(Asset, "asset", qvjson::kAlways))
};

// The MIME list is under "mimes", where AdCOM has mime: a list sent under "mime" is not read.
struct Display {
  qvjson::List<int64_t> Ctype;
  int64_t Ampren = 0;
  int64_t Instl = 0;
  qvjson::List<std::string> Mimes;
  qvjson::List<openrtb3::Displayfmt> Displayfmt;
  std::optional<openrtb3::Nativefmt> Nativefmt;
  qvjson::List<openrtb3::Event> Event;

  QV_RECORD_FIELDS(Display,
                   QV_FIELD(Ctype, "ctype"),
                   QV_FIELD(Ampren, "ampren"),
                   QV_FIELD(Instl, "instl"),
                   QV_FIELD(Mimes, "mimes"),
                   QV_FIELD(Displayfmt, "displayfmt"),
                   QV_FIELD(Nativefmt, "nativefmt"),
                   QV_FIELD(Event, "event"))
};

// A companion ad: only its display placement.
struct Comp {
  std::optional<openrtb3::Display> Display;

  QV_RECORD_FIELDS(Comp, QV_FIELD(Display, "display"))
};

// "maxextended" where AdCOM has maxext; no unit, maxseq, clktype or ext member.
struct Video {
  qvjson::List<std::string> Mime;
  int64_t Ptype = 0;
  int64_t Pos = 0;
  int64_t Delay = 0;
  int64_t Skip = 0;
  int64_t Skipmin = 0;
  int64_t Skipafter = 0;
  qvjson::List<int64_t> Playmethod;
  int64_t Playend = 0;
  qvjson::List<int64_t> Api;
  qvjson::List<int64_t> Ctype;
  int64_t W = 0;
  int64_t H = 0;
  int64_t Minbitr = 0;
  int64_t Maxbitr = 0;
  int64_t Mindur = 0;
  int64_t Maxdur = 0;
  int64_t MaxExtended = 0;
  qvjson::List<int64_t> Delivery;
  int64_t Linear = 0;
  int64_t Boxing = 0;
  qvjson::List<openrtb3::Comp> Comp;
  qvjson::List<int64_t> Comptype;

  QV_RECORD_FIELDS(Video,
                   QV_FIELD(Mime, "mime"),
                   QV_FIELD(Ptype, "ptype"),
                   QV_FIELD(Pos, "pos"),
                   QV_FIELD(Delay, "delay"),
                   QV_FIELD(Skip, "skip"),
                   QV_FIELD(Skipmin, "skipmin"),
                   QV_FIELD(Skipafter, "skipafter"),
                   QV_FIELD(Playmethod, "playmethod"),
                   QV_FIELD(Playend, "playend"),
                   QV_FIELD(Api, "api"),
                   QV_FIELD(Ctype, "ctype"),
                   QV_FIELD(W, "w"),
                   QV_FIELD(H, "h"),
                   QV_FIELD(Minbitr, "minbitr"),
                   QV_FIELD(Maxbitr, "maxbitr"),
                   QV_FIELD(Mindur, "mindur"),
                   QV_FIELD(Maxdur, "maxdur"),
                   QV_FIELD(MaxExtended, "maxextended"),
                   QV_FIELD(Delivery, "delivery"),
                   QV_FIELD(Linear, "linear"),
                   QV_FIELD(Boxing, "boxing"),
                   QV_FIELD(Comp, "comp"),
                   QV_FIELD(Comptype, "comptype"))
};

// "playmethod" (one method, where the video placement has a list), "feed" and "nvol" added; "maxextended" and
// AdCOM's "maxext" are two members; no ext member.
struct Audio {
  qvjson::List<std::string> Mime;
  int64_t Delay = 0;
  int64_t Skip = 0;
  int64_t Skipmin = 0;
  int64_t Skipafter = 0;
  int64_t Playmethod = 0;
  int64_t Feed = 0;
  int64_t Nvol = 0;
  qvjson::List<int64_t> Api;
  qvjson::List<int64_t> Ctype;
  int64_t Mindur = 0;
  int64_t Maxdur = 0;
  int64_t MaxExtended = 0;
  int64_t Maxext = 0;
  int64_t Minbitr = 0;
  int64_t Maxbitr = 0;
  qvjson::List<int64_t> Delivery;
  int64_t Maxseq = 0;
  qvjson::List<openrtb3::Comp> Comp;
  qvjson::List<int64_t> Comptype;

  QV_RECORD_FIELDS(Audio,
                   QV_FIELD(Mime, "mime"),
                   QV_FIELD(Delay, "delay"),
                   QV_FIELD(Skip, "skip"),
                   QV_FIELD(Skipmin, "skipmin"),
                   QV_FIELD(Skipafter, "skipafter"),
                   QV_FIELD(Playmethod, "playmethod"),
                   QV_FIELD(Feed, "feed"),
                   QV_FIELD(Nvol, "nvol"),
                   QV_FIELD(Api, "api"),
                   QV_FIELD(Ctype, "ctype"),
                   QV_FIELD(Mindur, "mindur"),
                   QV_FIELD(Maxdur, "maxdur"),
                   QV_FIELD(MaxExtended, "maxextended"),
                   QV_FIELD(Maxext, "maxext"),
                   QV_FIELD(Minbitr, "minbitr"),
                   QV_FIELD(Maxbitr, "maxbitr"),
                   QV_FIELD(Delivery, "delivery"),
                   QV_FIELD(Maxseq, "maxseq"),
                   QV_FIELD(Comp, "comp"),
                   QV_FIELD(Comptype, "comptype"))
};

// The title asset format is the one of the 2.5 native request.
using Title = openrtb25::Title;

// The image asset format; no ratios. Every member is written, even when empty.
struct Img {
  int64_t Type = 0;
  int64_t W = 0;
  int64_t Wmin = 0;
  int64_t H = 0;
  int64_t Hmin = 0;
  qvjson::List<std::string> Mime;

  QV_RECORD_FIELDS(Img,
                   QV_FIELD(Type, "type", qvjson::kAlways),
                   QV_FIELD(W, "w", qvjson::kAlways),
                   QV_FIELD(Wmin, "wmin", qvjson::kAlways),
                   QV_FIELD(H, "h", qvjson::kAlways),
                   QV_FIELD(Hmin, "hmin", qvjson::kAlways),
                   QV_FIELD(Mime, "mime", qvjson::kAlways))
};

// The data asset format; "len" always written.
struct DataN {
  int64_t Type = 0;
  int64_t Len = 0;

  QV_RECORD_FIELDS(DataN, QV_FIELD(Type, "type"), QV_FIELD(Len, "len", qvjson::kAlways))
};

// One asset format of a native format.
struct Asset {
  int64_t Id = 0;
  int64_t Req = 0;
  std::optional<openrtb3::Title> Title;
  std::optional<openrtb3::Img> Img;
  std::optional<DataN> Data;
  std::optional<openrtb3::Video> Video;

  QV_RECORD_FIELDS(Asset,
                   QV_FIELD(Id, "id", qvjson::kAlways),
                   QV_FIELD(Req, "req"),
                   QV_FIELD(Title, "title"),
                   QV_FIELD(Img, "img"),
                   QV_FIELD(Data, "data"),
                   QV_FIELD(Video, "video"))
};

// Only these members of AdCOM's placement.
struct Placement {
  std::string TagID;
  int64_t Curlx = 0;
  int64_t Secure = 0;
  std::optional<openrtb3::Display> Display;
  std::optional<openrtb3::Video> Video;
  std::optional<openrtb3::Audio> Audio;

  QV_RECORD_FIELDS(Placement,
                   QV_FIELD(TagID, "tagid"),
                   QV_FIELD(Curlx, "curlx"),
                   QV_FIELD(Secure, "secure"),
                   QV_FIELD(Display, "display"),
                   QV_FIELD(Video, "video"),
                   QV_FIELD(Audio, "audio"))
};

}  // namespace openrtb3
