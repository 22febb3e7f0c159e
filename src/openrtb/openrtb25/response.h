// Response-side records from which the 2.5 pipeline builds its seat bids; they are written as JSON inside the
// response map. A native response travels as an object under a bid's "admobject" rather than as markup in "adm".
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "json/fields.h"
#include "json/list.h"
#include "json/raw_json.h"
#include "openrtb/openrtb25/errors.h"

namespace openrtb25 {

// Click trackers under "trkr", where the standard has clicktrackers.
struct Link {
  std::string Url;
  // Click trackers, held under the short key "trkr".
  qvjson::List<std::string> Trkr;
  std::string Fallback;
  qvjson::RawJson Ext;

  QV_RECORD_FIELDS(Link,
                   QV_FIELD(Url, "url"),
                   QV_FIELD(Trkr, "trkr"),
                   QV_FIELD(Fallback, "fallback"),
                   QV_FIELD(Ext, "ext"))
};

struct TitleRes {
  std::string Text;
  qvjson::RawJson Ext;

  // "text" is marked kAlways, so a title asset keeps the key even when the text is empty.
  QV_RECORD_FIELDS(TitleRes, QV_FIELD(Text, "text", qvjson::kAlways), QV_FIELD(Ext, "ext"))
};

struct Imgres {
  std::string Url;
  int64_t W = 0;
  int64_t H = 0;
  qvjson::RawJson Ext;

  QV_RECORD_FIELDS(Imgres,
                   QV_FIELD(Url, "url", qvjson::kAlways),
                   QV_FIELD(W, "w"),
                   QV_FIELD(H, "h"),
                   QV_FIELD(Ext, "ext"))
};

struct VideoRes {
  std::string Vasttag;

  // The response carries only the VAST tag text, marked kAlways.
  QV_RECORD_FIELDS(VideoRes, QV_FIELD(Vasttag, "vasttag", qvjson::kAlways))
};

struct Datares {
  std::string Label;
  std::string Value;
  qvjson::RawJson Ext;

  // Only "value" is marked kAlways; an empty label is left to the writer's usual handling.
  QV_RECORD_FIELDS(Datares, QV_FIELD(Label, "label"), QV_FIELD(Value, "value", qvjson::kAlways), QV_FIELD(Ext, "ext"))
};

// One asset of a native response.
struct Assetval {
  // Marked kAlways, so an asset with id 0 still names its id.
  int64_t Id = 0;
  // Held under "required" here, while the request's Asset uses "req".
  int64_t Required = 0;
  // No check limits an asset to one of title, img, video and data; every member that is set is
  // written.
  std::optional<TitleRes> Title;
  std::optional<Imgres> Img;
  std::optional<VideoRes> Video;
  std::optional<Datares> Data;
  std::optional<openrtb25::Link> Link;
  qvjson::RawJson Ext;

  QV_RECORD_FIELDS(Assetval,
                   QV_FIELD(Id, "id", qvjson::kAlways),
                   QV_FIELD(Required, "required"),
                   QV_FIELD(Title, "title"),
                   QV_FIELD(Img, "img"),
                   QV_FIELD(Video, "video"),
                   QV_FIELD(Data, "data"),
                   QV_FIELD(Link, "link"),
                   QV_FIELD(Ext, "ext"))
};

// The assets are under "asset", where the standard has assets; "link" is written as null when absent.
struct Nativeres {
  std::string Ver;
  // Marked kAlways, so the "asset" key is written even when there are no assets.
  qvjson::List<Assetval> Asset;
  std::optional<openrtb25::Link> Link;
  qvjson::List<std::string> Imptrackers;
  std::string Jstracker;
  qvjson::RawJson Ext;

  QV_RECORD_FIELDS(Nativeres,
                   QV_FIELD(Ver, "ver"),
                   QV_FIELD(Asset, "asset", qvjson::kAlways),
                   QV_FIELD(Link, "link", qvjson::kAlways),
                   QV_FIELD(Imptrackers, "imptrackers"),
                   QV_FIELD(Jstracker, "jstracker"),
                   QV_FIELD(Ext, "ext"))
};

// A wrapper that puts the native response under "native" inside a bid's "admobject".
struct Admobject {
  std::optional<openrtb25::Nativeres> Nativeres;

  QV_RECORD_FIELDS(Admobject, QV_FIELD(Nativeres, "native"))
};

struct Bid {
  // ID and ImpID are the only members Bid::Validate checks, and it checks ID first.
  std::string ID;
  std::string ImpID;
  // Marked kAlways, so a bid priced at 0 still carries "price".
  double Price = 0;
  std::string AdID;
  std::string NURL;
  std::string BURL;
  std::string LURL;
  // A bid may carry markup here, a native object in Admobject, or both; Validate checks neither.
  std::string AdMarkup;
  std::optional<openrtb25::Admobject> Admobject;
  qvjson::List<std::string> AdvDomain;
  std::string Bundle;
  std::string IURL;
  std::string CampaignID;
  std::string CreativeID;
  std::string Tactic;
  qvjson::List<std::string> Cat;
  qvjson::List<int64_t> Attr;
  // A single integer, whereas the request-side records hold "api" as a list.
  int64_t API = 0;
  int64_t Protocol = 0;
  int64_t QAGMediaRating = 0;
  std::string Language;
  std::string DealID;
  int64_t H = 0;
  int64_t W = 0;
  int64_t WRatio = 0;
  int64_t HRatio = 0;
  int64_t Exp = 0;
  // Raw JSON. BidExt below gives the shape of its "btype" member.
  qvjson::RawJson Ext;

  // No "id": ErrInvalidBidNoID; else no "impid": ErrInvalidBidNoImpID.
  const Error* Validate() const;

  QV_RECORD_FIELDS(Bid,
                   QV_FIELD(ID, "id", qvjson::kAlways),
                   QV_FIELD(ImpID, "impid", qvjson::kAlways),
                   QV_FIELD(Price, "price", qvjson::kAlways),
                   QV_FIELD(AdID, "adid"),
                   QV_FIELD(NURL, "nurl"),
                   QV_FIELD(BURL, "burl"),
                   QV_FIELD(LURL, "lurl"),
                   QV_FIELD(AdMarkup, "adm"),
                   QV_FIELD(Admobject, "admobject"),
                   QV_FIELD(AdvDomain, "adomain"),
                   QV_FIELD(Bundle, "bundle"),
                   QV_FIELD(IURL, "iurl"),
                   QV_FIELD(CampaignID, "cid"),
                   QV_FIELD(CreativeID, "crid"),
                   QV_FIELD(Tactic, "tactic"),
                   QV_FIELD(Cat, "cat"),
                   QV_FIELD(Attr, "attr"),
                   QV_FIELD(API, "api"),
                   QV_FIELD(Protocol, "protocol"),
                   QV_FIELD(QAGMediaRating, "qagmediarating"),
                   QV_FIELD(Language, "language"),
                   QV_FIELD(DealID, "dealid"),
                   QV_FIELD(H, "h"),
                   QV_FIELD(W, "w"),
                   QV_FIELD(WRatio, "wratio"),
                   QV_FIELD(HRatio, "hratio"),
                   QV_FIELD(Exp, "exp"),
                   QV_FIELD(Ext, "ext"))
};

struct SeatBid {
  // Must hold at least one bid. Validate stops at the first bid that fails, so later bids are not
  // checked.
  qvjson::List<openrtb25::Bid> Bid;
  std::string Seat;
  int64_t Group = 0;
  qvjson::RawJson Ext;

  // No bids: ErrInvalidSeatBidBid; else the first error of a bid's own check.
  const Error* Validate() const;

  QV_RECORD_FIELDS(SeatBid,
                   QV_FIELD(Bid, "bid"),
                   QV_FIELD(Seat, "seat"),
                   QV_FIELD(Group, "group"),
                   QV_FIELD(Ext, "ext"))
};

// A bid's "ext".
struct BidExt {
  // Marked kAlways, so "btype" is written even when it is 0.
  int64_t Btype = 0;

  QV_RECORD_FIELDS(BidExt, QV_FIELD(Btype, "btype", qvjson::kAlways))
};

// The response's "ext".
struct MainExt {
  // Marked kAlways, so "pixelurl" is written even when it is empty.
  std::string PixelURL;

  QV_RECORD_FIELDS(MainExt, QV_FIELD(PixelURL, "pixelurl", qvjson::kAlways))
};

}  // namespace openrtb25
