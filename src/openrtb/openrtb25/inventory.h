// Where the ad runs: a site or an app, which share their inventory members, with publisher and content.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "json/fields.h"
#include "json/list.h"
#include "json/raw_json.h"
#include "openrtb/openrtb25/data.h"
#include "openrtb/openrtb25/number_or_string.h"

namespace openrtb25 {

// Also used as the content producer through the alias below, so a field added here appears under
// both "publisher" and "producer".
struct Publisher {
  std::string ID;
  std::string Name;
  qvjson::List<std::string> Cat;
  std::string Domain;
  qvjson::RawJson Ext;

  QV_RECORD_FIELDS(Publisher,
                   QV_FIELD(ID, "id"),
                   QV_FIELD(Name, "name"),
                   QV_FIELD(Cat, "cat"),
                   QV_FIELD(Domain, "domain"),
                   QV_FIELD(Ext, "ext"))
};

// The producer of content has the members of a publisher.
using Producer = Publisher;

struct Content {
  std::string ID;
  int64_t Episode = 0;
  std::string Title;
  std::string Series;
  std::string Season;
  std::string Artist;
  std::string Genre;
  std::string Album;
  std::string ISRC;
  // The same record type as Publisher, held under the "producer" key.
  std::optional<openrtb25::Producer> Producer;
  std::string URL;
  qvjson::List<std::string> Cat;
  int64_t ProdQuality = 0;
  int64_t VideoQuality = 0;
  // Accepts a number or a quoted number. Encoding always writes an integer, so a "context" sent as
  // "7" comes back out as 7.
  NumberOrString Context;
  std::string ContentRating;
  std::string UserRating;
  int64_t QAGMediaRating = 0;
  std::string Keywords;
  int64_t LiveStream = 0;
  int64_t SourceRelationship = 0;
  int64_t Len = 0;
  std::string Language;
  int64_t Embeddable = 0;
  qvjson::List<openrtb25::Data> Data;
  qvjson::RawJson Ext;

  QV_RECORD_FIELDS(Content,
                   QV_FIELD(ID, "id"),
                   QV_FIELD(Episode, "episode"),
                   QV_FIELD(Title, "title"),
                   QV_FIELD(Series, "series"),
                   QV_FIELD(Season, "season"),
                   QV_FIELD(Artist, "artist"),
                   QV_FIELD(Genre, "genre"),
                   QV_FIELD(Album, "album"),
                   QV_FIELD(ISRC, "isrc"),
                   QV_FIELD(Producer, "producer"),
                   QV_FIELD(URL, "url"),
                   QV_FIELD(Cat, "cat"),
                   QV_FIELD(ProdQuality, "prodq"),
                   QV_FIELD(VideoQuality, "videoquality"),
                   QV_FIELD(Context, "context"),
                   QV_FIELD(ContentRating, "contentrating"),
                   QV_FIELD(UserRating, "userrating"),
                   QV_FIELD(QAGMediaRating, "qagmediarating"),
                   QV_FIELD(Keywords, "keywords"),
                   QV_FIELD(LiveStream, "livestream"),
                   QV_FIELD(SourceRelationship, "sourcerelationship"),
                   QV_FIELD(Len, "len"),
                   QV_FIELD(Language, "language"),
                   QV_FIELD(Embeddable, "embeddable"),
                   QV_FIELD(Data, "data"),
                   QV_FIELD(Ext, "ext"))
};

// The members that site and app share. Both embed it: in JSON its members stand directly in the "site" or
// "app" object.
struct Inventory {
  std::string ID;
  std::string Name;
  std::string Domain;
  qvjson::List<std::string> Cat;
  qvjson::List<std::string> SectionCat;
  qvjson::List<std::string> PageCat;
  // Optional so that a missing key can be told apart from a sent 0: GetPrivacyPolicy turns absence
  // into 1 but returns a sent 0 unchanged.
  std::optional<int64_t> PrivacyPolicy;
  std::optional<openrtb25::Publisher> Publisher;
  // This 2.5 content accepts a quoted "context", while the 3.0 content's plain integer rejects
  // one.
  std::optional<openrtb25::Content> Content;
  std::string Keywords;
  qvjson::RawJson Ext;

  // "privacypolicy", 1 when absent.
  int64_t GetPrivacyPolicy() const { return PrivacyPolicy.value_or(1); }

  QV_RECORD_FIELDS(Inventory,
                   QV_FIELD(ID, "id"),
                   QV_FIELD(Name, "name"),
                   QV_FIELD(Domain, "domain"),
                   QV_FIELD(Cat, "cat"),
                   QV_FIELD(SectionCat, "sectioncat"),
                   QV_FIELD(PageCat, "pagecat"),
                   QV_FIELD(PrivacyPolicy, "privacypolicy"),
                   QV_FIELD(Publisher, "publisher"),
                   QV_FIELD(Content, "content"),
                   QV_FIELD(Keywords, "keywords"),
                   QV_FIELD(Ext, "ext"))
};

// Site and App differ only in the members after the embedded inventory. BidRequest::Validate
// rejects a request that holds both with ErrInvalidReqMultiInv.
struct Site {
  // kEmbedded means there is no "inventory" key: the shared members are read from and written to
  // the "site" object itself.
  openrtb25::Inventory Inventory;
  int64_t Amp = 0;
  std::string Page;
  std::string Ref;
  std::string Search;
  int64_t Mobile = 0;

  // Forwards to the embedded inventory, so a site and an app answer the same question in the same
  // way. An absent "privacypolicy" gives 1.
  int64_t GetPrivacyPolicy() const { return Inventory.GetPrivacyPolicy(); }

  QV_RECORD_FIELDS(Site,
                   QV_FIELD(Inventory, "inventory", qvjson::kEmbedded),
                   QV_FIELD(Amp, "amp"),
                   QV_FIELD(Page, "page"),
                   QV_FIELD(Ref, "ref"),
                   QV_FIELD(Search, "search"),
                   QV_FIELD(Mobile, "mobile"))
};

// Shares Inventory with Site. Only the four members after it belong to apps alone.
struct App {
  openrtb25::Inventory Inventory;
  std::string Bundle;
  std::string StoreURL;
  std::string Ver;
  int64_t Paid = 0;

  // The same forwarding as the site's getter: an absent key gives 1 and a sent 0 stays 0.
  int64_t GetPrivacyPolicy() const { return Inventory.GetPrivacyPolicy(); }

  QV_RECORD_FIELDS(App,
                   QV_FIELD(Inventory, "inventory", qvjson::kEmbedded),
                   QV_FIELD(Bundle, "bundle"),
                   QV_FIELD(StoreURL, "storeurl"),
                   QV_FIELD(Ver, "ver"),
                   QV_FIELD(Paid, "paid"))
};

}  // namespace openrtb25
