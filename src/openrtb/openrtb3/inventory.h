// Where the ad runs: a site, an app or a digital out-of-home screen, with publisher and content.
//
// The site is flat and AdCOM-shaped; the app is shaped after OpenRTB 2.5, its shared members embedded. The
// content is the 2.5 content with its 2.5 keys, except that its "context" is a plain integer here: a text
// holding a number fails the decode. That one difference keeps content, and the inventory and app that hold
// it, records of this model rather than the 2.5 ones.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "json/fields.h"
#include "json/list.h"
#include "json/raw_json.h"
#include "openrtb/openrtb25/data.h"
#include "openrtb/openrtb25/inventory.h"

namespace openrtb3 {

// Publisher and producer have the members of the 2.5 ones (no cattax).
using Publisher = openrtb25::Publisher;
using Producer = openrtb25::Producer;
using Data = openrtb25::Data;
using Segment = openrtb25::Segment;

// Content's "context": a JSON integer, with no decoding of its own.
using NumberOrString = int64_t;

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
  std::optional<openrtb3::Producer> Producer;
  std::string URL;
  qvjson::List<std::string> Cat;
  int64_t ProdQuality = 0;
  int64_t VideoQuality = 0;
  NumberOrString Context = 0;
  std::string ContentRating;
  std::string UserRating;
  int64_t QAGMediaRating = 0;
  std::string Keywords;
  int64_t LiveStream = 0;
  int64_t SourceRelationship = 0;
  int64_t Len = 0;
  std::string Language;
  int64_t Embeddable = 0;
  qvjson::List<openrtb3::Data> Data;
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

// The app's shared part, embedded in it: in JSON its members stand directly in the "app" object.
struct Inventory {
  std::string ID;
  std::string Name;
  std::string Domain;
  qvjson::List<std::string> Cat;
  qvjson::List<std::string> SectionCat;
  qvjson::List<std::string> PageCat;
  std::optional<int64_t> PrivacyPolicy;
  std::optional<openrtb3::Publisher> Publisher;
  std::optional<openrtb3::Content> Content;
  std::string Keywords;
  qvjson::RawJson Ext;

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

// Flat: the section categories under "sectioncat" (where AdCOM has sectcat), the publisher under "pub"; no
// content, cattax, privacy policy, keywords or search members.
struct Site {
  std::string ID;
  std::string Name;
  qvjson::List<std::string> Cat;
  qvjson::List<std::string> PageCat;
  qvjson::List<std::string> SecCat;
  std::string Domain;
  int64_t Mobile = 0;
  int64_t Amp = 0;
  std::string Page;
  std::string RefPage;
  std::optional<Publisher> Pub;
  qvjson::RawJson Ext;

  QV_RECORD_FIELDS(Site,
                   QV_FIELD(ID, "id"),
                   QV_FIELD(Name, "name"),
                   QV_FIELD(Cat, "cat"),
                   QV_FIELD(PageCat, "pagecat"),
                   QV_FIELD(SecCat, "sectioncat"),
                   QV_FIELD(Domain, "domain"),
                   QV_FIELD(Mobile, "mobile"),
                   QV_FIELD(Amp, "amp"),
                   QV_FIELD(Page, "page"),
                   QV_FIELD(RefPage, "ref"),
                   QV_FIELD(Pub, "pub"),
                   QV_FIELD(Ext, "ext"))
};

// The publisher under "publisher" (where AdCOM has pub); no store id, no cattax.
struct App {
  openrtb3::Inventory Inventory;
  std::string Bundle;
  std::string StoreURL;
  std::string Ver;
  int64_t Paid = 0;

  QV_RECORD_FIELDS(App,
                   QV_FIELD(Inventory, "inventory", qvjson::kEmbedded),
                   QV_FIELD(Bundle, "bundle"),
                   QV_FIELD(StoreURL, "storeurl"),
                   QV_FIELD(Ver, "ver"),
                   QV_FIELD(Paid, "paid"))
};

// Digital out-of-home: only these members.
struct Dooh {
  std::string ID;
  std::optional<Publisher> Pub;
  int64_t Fixed = 0;
  int64_t Etime = 0;

  QV_RECORD_FIELDS(Dooh, QV_FIELD(ID, "id"), QV_FIELD(Pub, "pub"), QV_FIELD(Fixed, "fixed"), QV_FIELD(Etime, "etime"))
};

}  // namespace openrtb3
