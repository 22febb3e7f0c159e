// Runs against the MariaDB and Redis of scripts/services.sh (label "integration"), with the banner test data.
#include "qvgetad_models/banner_search.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/banner_testing.h"

namespace {

using banner_testing::GetAdCall;
using banner_testing::GetAdCalls;
using banner_testing::Ids;
using qvgetad::CandidateList;
using qvgetad::GetAd;
using qvgetad_models::AdSearchResult;
using qvgetad_models::BannerSearch;
using qvgetad_models::BannerSearch25;
using qvgetad_models::RequestDeals;
using qvgetad_models::SizeClause;

struct Size {
  int64_t W = 0;
  int64_t H = 0;
};

// Turns one MIME type, or none for a null pointer, into a storage type. A null pointer gives NULL
// in cache keys and debug lines.
qvmime::StorageType Storage(const char* mime) {
  return qvmime::Mime_type(mime ? qvjson::List<std::string>{mime} : qvjson::List<std::string>{});
}

SizeClause Sizes(std::vector<Size> sizes) { return SizeClause::FromFormats(sizes); }

// Builds deals from id and floor pairs in the given order. The order matters because a private
// search makes one copy of a matching ad per requested deal, in request order.
qvjson::List<openrtb25::Deal> Deals25(std::initializer_list<std::pair<std::string, double>> deals) {
  qvjson::List<openrtb25::Deal> list;
  for (const auto& [id, floor] : deals) {
    openrtb25::Deal& deal = list.emplace_back();
    deal.ID = id;
    deal.BidFloor = floor;
  }
  return list;
}

// Uses "-" for an ad with no matched deal, so each ad still takes one place and the list lines up
// with Ids.
std::vector<std::string> MatchedDeals(const CandidateList& list) {
  std::vector<std::string> deals;
  for (const GetAd& ad : list) deals.push_back(ad.Matched_deal.value_or("-"));
  return deals;
}

// Runs `search` with standard output captured; the search's result, and what it wrote there.
template <typename Search>
AdSearchResult Captured(Search&& search, std::string& out) {
  // Standard output is captured because a search that calls the procedure prints a debug line
  // there.
  testing::internal::CaptureStdout();
  AdSearchResult result = search();
  out = testing::internal::GetCapturedStdout();
  return result;
}

class BannerSearchTest : public banner_testing::BannerStoresTest {
 protected:
  // Searches one size through the procedure, with the fixture's Redis client, so results pass
  // through the cache.
  AdSearchResult Search25(Size size, int64_t dsp, const char* mime, int8_t pmp = 0,
                          const RequestDeals& deals = RequestDeals()) const {
    return BannerSearch25(size.W, size.H, dsp, Storage(mime), pmp, deals, redis());
  }
  // Searches several sizes through the built query, with the same cache client as Search25.
  AdSearchResult Search3(std::vector<Size> sizes, int64_t dsp, const char* mime, int8_t pmp = 0,
                         const RequestDeals& deals = RequestDeals()) const {
    return BannerSearch(Sizes(std::move(sizes)), dsp, Storage(mime), pmp, deals, redis());
  }
};

TEST_F(BannerSearchTest, Search25FindsTheOpenBannersOfOneSizeAndStorageType) {
  struct Case {
    Size size;
    int64_t dsp;
    const char* mime;
    std::vector<int64_t> ids;
  };
  // Exchange 7 finds nothing although 71 and 72 find 7121, and 71 does not find 7127, which 710
  // finds. So the exchange is matched as a whole member of the campaign's list, as FIND_IN_SET in
  // the query does. Swapping width and height also finds nothing.
  for (const Case& c : {
           Case{{300, 250}, 71, "image/jpg", {7121}},
           Case{{728, 90}, 71, "image/gif", {7124}},
           Case{{300, 250}, 71, "text/html", {7125}},  // not the native banner 7136
           Case{{728, 90}, 71, "text/html", {7122}},
           Case{{300, 250}, 71, "text/plain", {7123}},
           Case{{728, 90}, 71, "text/plain", {7126}},
           Case{{300, 250}, 71, nullptr, {7121, 7123, 7125}},
           Case{{300, 250}, 72, "image/png", {7121, 7127}},
           Case{{300, 250}, 710, "image/png", {7127}},
           Case{{250, 300}, 71, "image/jpg", {}},
           Case{{320, 50}, 71, "image/jpg", {}},
           Case{{300, 250}, 7, "image/jpg", {}},
       }) {
    SCOPED_TRACE(testing::Message() << c.size.W << "x" << c.size.H << " exchange " << c.dsp);
    AdSearchResult result = Search25(c.size, c.dsp, c.mime);
    EXPECT_FALSE(result.err) << result.err.text();
    EXPECT_EQ(Ids(result.list), c.ids);
  }
}

TEST_F(BannerSearchTest, Search3FindsTheOpenBannersOfEverySizeInFallingPrice) {
  struct Case {
    std::vector<Size> sizes;
    int64_t dsp;
    const char* mime;
    std::vector<int64_t> ids;
  };
  for (const Case& c : {
           // Listing 728x90 first gives the same order as 300x250 first. So the result follows
           // price, not the order of the requested sizes.
           Case{{{300, 250}, {728, 90}}, 71, "image/jpg", {7121, 7124}},
           Case{{{728, 90}, {300, 250}}, 71, "image/jpg", {7121, 7124}},
           Case{{{300, 250}, {728, 90}}, 71, "text/html", {7122, 7125}},
           Case{{{300, 250}, {728, 90}}, 71, "text/plain", {7123, 7126}},
           Case{{{300, 250}}, 72, "image/jpg", {7121, 7127}},
           Case{{{300, 250}}, 710, "image/jpg", {7127}},
           Case{{{320, 50}, {160, 600}}, 71, "image/jpg", {}},
       }) {
    SCOPED_TRACE(testing::Message() << "exchange " << c.dsp << " " << c.mime);
    AdSearchResult result = Search3(c.sizes, c.dsp, c.mime);
    EXPECT_FALSE(result.err) << result.err.text();
    EXPECT_EQ(Ids(result.list), c.ids);
  }
  // Without a MIME type every storage type qualifies; the two banners of campaign 7111 share its price.
  std::vector<int64_t> any = Ids(Search3({{300, 250}}, 71, nullptr).list);
  ASSERT_EQ(any.size(), 3u);
  // Only the tied pair is sorted, since it may come back in either order, while 7125 must stay
  // third.
  std::sort(any.begin(), any.begin() + 2);
  EXPECT_EQ(any, (std::vector<int64_t>{7121, 7123, 7125}));
}

TEST_F(BannerSearchTest, BothSearchesFillTheRecordFromTheRowAlike) {
  std::string second;  // the second-highest campaign price of the whole table
  // The value is read from the database rather than written here, because it depends on every
  // campaign price in the data. Scan returns an error value, so ASSERT_FALSE means the read
  // succeeded.
  ASSERT_FALSE(qvdb::DbQueryRow("SELECT DISTINCT revenue FROM rv_campaigns WHERE revenue IS NOT NULL "
                                "ORDER BY revenue DESC LIMIT 1 OFFSET 1")
                   .Scan(second));
  GetAd want;
  want.Ad_id = 7125;
  want.Clientid = 7102;
  want.Clientname = "Harbor <Travel> & Co";
  want.Placement_id = 7112;
  want.Name = "travel html";
  want.Storagetype = "html";
  want.Width = 300;
  want.Height = 250;
  want.Weight = 1;
  want.Url = "https://harbor.example/";
  want.Compiledlimitation = "MAX_checkGeo_Country('USA', '=~')";
  want.Revenue = "8.0000";
  want.SecondRevenue = {second, true};
  want.Revenue_type = 1;
  want.Campaign_weight = 2;
  want.Htmltemplate = "<b>Sail</b>";
  // The row's deal list is carried even on this non-private search with no deals asked.
  want.Deal_id = "ignored-deal";

  // The record is compared whole, so any field filled differently from the row fails here.
  EXPECT_EQ(Search25({300, 250}, 71, "text/html").list, CandidateList{want});
  // With two sizes, 7125 comes after the 728x90 banner 7122, yet it must still equal the
  // single-size record field for field.
  CandidateList three = Search3({{728, 90}, {300, 250}}, 71, "text/html").list;
  ASSERT_EQ(three.size(), 2u);
  EXPECT_EQ(three[1], want);

  // want leaves Filename and Imageurl at their defaults. The GIF banner shows that these columns
  // are read as well.
  const GetAd gif = Search25({728, 90}, 71, "image/gif").list.at(0);
  EXPECT_EQ(gif.Filename, "travel.gif");
  EXPECT_EQ(gif.Imageurl, "https://cdn.example/travel.gif");
  EXPECT_EQ(gif.Weight, 2);
}

TEST_F(BannerSearchTest, TheProcedureGetsItsArgumentsInOrder) {
  struct Case {
    Size size;
    int64_t dsp;
    const char* mime;
    int8_t pmp;
    GetAdCall call;
    std::string debug_line;
  };
  for (const Case& c : {
           Case{{300, 250},
                77,
                "image/jpg",
                0,
                {{300, true}, {250, true}, {77, true}, {"web", true}, {0, true}},
                "call getAd(?, ?, ?, web, ?) 300 250 77 0\n"},
           Case{{728, 90},
                77,
                nullptr,
                1,
                {{728, true}, {90, true}, {77, true}, {"", false}, {1, true}},
                "call getAd(?, ?, ?, NULL, ?) 728 90 77 1\n"},
           Case{{0, 0},
                78,
                "text/plain",
                0,
                {{0, true}, {0, true}, {78, true}, {"txt", true}, {0, true}},
                "call getAd(?, ?, ?, txt, ?) 0 0 78 0\n"},
       }) {
    SCOPED_TRACE(c.debug_line);
    // The cache entry is removed first; otherwise a cached list would answer, the procedure would
    // not run and nothing would be printed.
    ForgetKey(qvgetad_models::BannerCacheKey25(c.size.W, c.size.H, c.dsp, Storage(c.mime), c.pmp));
    std::string out;
    AdSearchResult result = Captured([&] { return Search25(c.size, c.dsp, c.mime, c.pmp); }, out);
    EXPECT_FALSE(result.err) << result.err.text();
    EXPECT_EQ(out, c.debug_line);
    // Calls are recorded per exchange, so the last call for this case's exchange is the one just
    // made.
    std::vector<GetAdCall> calls = GetAdCalls(c.dsp);
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back(), c.call);
  }
}

TEST_F(BannerSearchTest, ASecondSearchWithinTheMinuteIsServedFromTheCache) {
  // Exchange 73 is used nowhere else, so this key and its call count stay apart from the other
  // searches.
  const std::string key = qvgetad_models::BannerCacheKey25(300, 250, 73, Storage("image/jpg"), 0);
  ForgetKey(key);
  const size_t before = GetAdCalls(73).size();
  EXPECT_EQ(Ids(Search25({300, 250}, 73, "image/jpg").list), std::vector<int64_t>{7121});
  EXPECT_EQ(GetAdCalls(73).size(), before + 1);

  std::string out;
  AdSearchResult again = Captured([&] { return Search25({300, 250}, 73, "image/jpg"); }, out);
  EXPECT_FALSE(again.err);
  EXPECT_EQ(Ids(again.list), std::vector<int64_t>{7121});
  EXPECT_EQ(GetAdCalls(73).size(), before + 1) << "no second call";
  EXPECT_EQ(out, "") << "the debug line belongs to the call";

  qvgetad::AdRecords cached;
  // GetKey returns an error value. Success and equality show that the stored value decodes to
  // exactly the returned records.
  ASSERT_FALSE(redis().GetKey(key, cached));
  EXPECT_EQ(cached, again.list);
}

TEST_F(BannerSearchTest, ASecondSearch3WithinTheMinuteNeedsNoDatabase) {
  SizeClause sizes = Sizes({{300, 250}, {728, 90}});
  ForgetKey(qvgetad_models::BannerCacheKey(sizes, 74, Storage("image/jpg"), 0));
  CandidateList first = BannerSearch(sizes, 74, Storage("image/jpg"), 0, RequestDeals(), redis()).list;
  EXPECT_EQ(Ids(first), std::vector<int64_t>{7121});

  // With the database closed, only a cached list can answer. The search must not reach the
  // database and must report no error.
  Disconnect();
  AdSearchResult again = BannerSearch(sizes, 74, Storage("image/jpg"), 0, RequestDeals(), redis());
  Reconnect();
  EXPECT_FALSE(again.err) << again.err.text();
  EXPECT_EQ(again.list, first);
  ASSERT_EQ(again.list.size(), 1u);
  EXPECT_EQ(&again.list[0], &first[0]) << "the process's list hands out its records, not copies";
}

TEST_F(BannerSearchTest, AnEmptyOrUnreadableCachedValueIsAMissAndIsReplaced) {
  const std::string key = qvgetad_models::BannerCacheKey25(300, 250, 75, Storage("image/jpg"), 0);
  struct Case {
    std::string stored;
    bool logged;  // the read failed, rather than finding an empty list
  };
  for (const Case& c : {
           // "[]" and "null" decode to empty lists and count as a miss without a log line. A text
           // where a number belongs, and truncated JSON, fail to decode and log one line.
           Case{"[]", false},
           Case{"null", false},
           Case{"[{\"Ad_id\":\"7121\"}]", true},  // a text where the record has a number
           Case{"[{\"Ad_id\":7121", true},
       }) {
    SCOPED_TRACE(c.stored);
    ASSERT_FALSE(redis().Set(key, c.stored, qvredis::kCacheLifetime));
    qvgetad_models::ForgetLocalBannerLists();  // the process's own copy of the last case's list
    const size_t calls = GetAdCalls(75).size();
    const size_t lines = log_.Messages().size();
    EXPECT_EQ(Ids(Search25({300, 250}, 75, "image/jpg").list), std::vector<int64_t>{7121});
    EXPECT_EQ(GetAdCalls(75).size(), calls + 1);
    std::vector<std::string> messages = log_.Messages();
    ASSERT_EQ(messages.size(), lines + (c.logged ? 1 : 0));
    if (c.logged) {
      // rfind with position 0 checks only that the message starts with this prefix.
      EXPECT_EQ(messages.back().rfind("Key : " + key + " expired or error in getting redis key:  ", 0), 0u);
    }
    qvgetad::AdRecords cached;
    ASSERT_FALSE(redis().GetKey(key, cached));
    // After every case the key holds the fresh one-record list, replacing whatever value was
    // planted.
    EXPECT_EQ(Ids(cached), std::vector<int64_t>{7121});
  }

  // Nothing found is cached as [] and asked for again by the next search once the process's own copy (a
  // second) is gone; within that second the database is asked once.
  ForgetKey(qvgetad_models::BannerCacheKey25(320, 50, 75, Storage("image/jpg"), 0));
  const size_t calls = GetAdCalls(75).size();
  EXPECT_TRUE(Search25({320, 50}, 75, "image/jpg").list.empty());
  EXPECT_TRUE(Search25({320, 50}, 75, "image/jpg").list.empty());
  EXPECT_EQ(GetAdCalls(75).size(), calls + 1);
  // Without the process's copy, the next search reads the stored [] from Redis, counts it as a
  // miss and calls the database a second time.
  qvgetad_models::ForgetLocalBannerLists();
  EXPECT_TRUE(Search25({320, 50}, 75, "image/jpg").list.empty());
  EXPECT_EQ(GetAdCalls(75).size(), calls + 2);
}

TEST_F(BannerSearchTest, AMissingKeyIsLoggedAndThenStored) {
  const int64_t width = 100000 + getpid();  // a key no earlier run has stored
  const std::string key = qvgetad_models::BannerCacheKey25(width, 1, 79, Storage("image/jpg"), 0);
  EXPECT_TRUE(Search25({width, 1}, 79, "image/jpg").list.empty());
  ASSERT_FALSE(log_.Messages().empty());
  // The line ends with the Redis client's own error text for the missing key.
  EXPECT_EQ(log_.Messages()[0], "Key : " + key + " expired or error in getting redis key:  redis: nil");
  // cached starts with one record, so an empty result shows the read replaced it with the stored
  // empty list.
  qvgetad::AdRecords cached{GetAd{}};
  EXPECT_FALSE(redis().GetKey(key, cached));
  EXPECT_TRUE(cached.empty()) << "the empty list is stored";
}

TEST_F(BannerSearchTest, WithoutRedisTheDatabaseAnswersAndBothFailuresAreLogged) {
  DisconnectRedis();
  // Counting after DisconnectRedis leaves out the client's own line. Only the search's get and set
  // failures remain, and the database still answers.
  const size_t before = log_.Messages().size();  // the client's own line of the failed PING
  AdSearchResult result = Search25({300, 250}, 71, "image/jpg");
  EXPECT_FALSE(result.err) << result.err.text();
  EXPECT_EQ(Ids(result.list), std::vector<int64_t>{7121});
  std::vector<std::string> lines = log_.Messages();
  // erase takes a signed offset, hence the cast of the unsigned count.
  lines.erase(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(before));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].rfind("Key : 300_250_71_web_0 expired or error in getting redis key:  ", 0), 0u) << lines[0];
  EXPECT_EQ(lines[1].rfind("Error in setting redis key:  ", 0), 0u) << lines[1];
}

TEST_F(BannerSearchTest, EachPrivateRequestGetsTheCopiesOfItsOwnDealsFromACachedList) {
  // pmp 1 gives a key apart from the open searches on the same size and exchange. Clearing it
  // makes the first case call the procedure.
  ForgetKey(qvgetad_models::BannerCacheKey25(300, 250, 76, Storage("image/jpg"), 1));
  const size_t before = GetAdCalls(76).size();
  struct Case {
    qvjson::List<openrtb25::Deal> deals;
    std::vector<int64_t> ids;
    std::vector<std::string> deal_ids;
  };
  for (const Case& c : {
           // 7133 holds "deal-a,deal-b" at 7.00; 7135 holds "deal-a" without a price, which no floor lets pass.
           Case{Deals25({{"deal-b", 1.0}, {"deal-a", 0.5}}), {7133, 7133}, {"deal-b", "deal-a"}},
           Case{Deals25({{"deal-a", 0.5}}), {7133}, {"deal-a"}},
           Case{Deals25({{"deal-a", 7.0}}), {}, {}},
           Case{Deals25({{"deal-c", 0}}), {}, {}},
           Case{Deals25({}), {}, {}},
       }) {
    CandidateList list = Search25({300, 250}, 76, "image/jpg", 1, RequestDeals(c.deals)).list;
    EXPECT_EQ(Ids(list), c.ids);
    EXPECT_EQ(MatchedDeals(list), c.deal_ids);
    // Each copy keeps the banner's full deal list; only Matched_deal tells the copies apart.
    for (const GetAd& copy : list) EXPECT_EQ(copy.Deal_id, "deal-a,deal-b");
  }
  EXPECT_EQ(GetAdCalls(76).size(), before + 1) << "one call; every later list came from the cache";
}

TEST_F(BannerSearchTest, OddRowsReadAsZeroOrFailTheSearch) {
  // A NULL reads as zero or empty for its own column; a price that is no number stays as it is.
  AdSearchResult nulls = Search25({300, 250}, 7901, "image/jpg");
  ASSERT_FALSE(nulls.err) << nulls.err.text();
  // 7190 is the row with NULL columns and 7191 the row whose price is the text "n/a".
  ASSERT_EQ(Ids(nulls.list), (std::vector<int64_t>{7190, 7191}));
  const GetAd& null_row = nulls.list[0];
  EXPECT_EQ(null_row.Width, 0);
  EXPECT_EQ(null_row.Height, 250);
  EXPECT_EQ(null_row.Weight, 0);
  EXPECT_EQ(null_row.Clientname, "");
  EXPECT_EQ(null_row.Revenue, "");
  EXPECT_EQ(null_row.Campaign_weight, 0);
  // A NULL second price stays invalid rather than becoming a valid empty text.
  EXPECT_EQ(null_row.SecondRevenue, (qvdb::NullString{"", false}));
  EXPECT_EQ(nulls.list[1].Revenue, "n/a");
  EXPECT_EQ(nulls.list[1].SecondRevenue, (qvdb::NullString{"8.0000", true}));
  // Neither price passes a floor of 0: the empty one and the one that is no number both count as 0.
  qvjson::List<openrtb25::Deal> deals = Deals25({{"", 0}, {"deal-a", 0}});
  EXPECT_TRUE(Search25({300, 250}, 7901, "image/jpg", 1, RequestDeals(deals)).list.empty());

  // A width that is no number fails the read: no list, not even the ten rows before it, and nothing cached.
  const std::string key = qvgetad_models::BannerCacheKey25(300, 250, 7902, Storage("image/jpg"), 0);
  ForgetKey(key);
  AdSearchResult bad = Search25({300, 250}, 7902, "image/jpg");
  EXPECT_TRUE(bad.err);
  // The error text names the column whose value could not be read.
  EXPECT_NE(bad.err.text().find("\"width\""), std::string::npos) << bad.err.text();
  EXPECT_TRUE(bad.list.empty());
  qvgetad::AdRecords cached{GetAd{}};
  ASSERT_FALSE(redis().GetKey(key, cached));
  EXPECT_TRUE(cached.empty());
}

TEST_F(BannerSearchTest, AFailingQueryReturnsItsErrorAndNoList) {
  // With no sizes the clause is "()", which makes the statement fail, so the error comes back with
  // no list.
  AdSearchResult no_sizes = Search3({}, 71, "image/jpg");
  EXPECT_TRUE(no_sizes.err);
  EXPECT_TRUE(no_sizes.list.empty());

  const int64_t width = 200000 + getpid();  // nothing cached, so the search must ask the database
  // The database is reopened right after the search, before any check that could end the test.
  Disconnect();
  AdSearchResult unreachable = Search25({width, 1}, 71, "image/jpg");
  Reconnect();
  EXPECT_TRUE(unreachable.err);
  EXPECT_TRUE(unreachable.list.empty());
}

// Every search hands on a selection of its statement's rows in their order: records are left out or repeated
// in place, never moved.
TEST_F(BannerSearchTest, EverySearchKeepsTheOrderOfItsRows) {
  // deal-a is asked twice with different floors, so private searches can yield repeated copies and
  // the order check covers repeats.
  qvjson::List<openrtb25::Deal> deals = Deals25({{"deal-b", 1}, {"deal-a", 1}, {"deal-a", 0}});
  struct Case {
    std::vector<Size> sizes;
    const char* mime;
    int8_t pmp;
  };
  for (const Case& c : {
           Case{{{300, 250}}, nullptr, 0},
           Case{{{300, 250}}, "image/jpg", 1},
           Case{{{300, 250}, {728, 90}}, nullptr, 0},
           Case{{{300, 250}, {728, 90}}, nullptr, 1},
       }) {
    RequestDeals request_deals(deals);
    qvmime::StorageType storage = Storage(c.mime);
    std::vector<int64_t> rows;
    // Each search's own statement is run directly, with its argument order: the procedure for one
    // size, and the built query for several, which takes pmp before the exchange.
    auto [raw, err] = c.sizes.size() == 1
                          ? qvdb::DbQuery(qvgetad_models::kGetAdCall, c.sizes[0].W, c.sizes[0].H, 71,
                                          c.mime ? qvdb::Arg(storage.text()) : qvdb::Arg(nullptr), c.pmp)
                          : qvdb::DbQuery(qvgetad_models::BannerQuery(Sizes(c.sizes), storage), c.pmp, 71);
    ASSERT_FALSE(err) << err.text();
    while (raw.Next()) ASSERT_FALSE(raw.ScanColumn(0, rows.emplace_back()));
    ASSERT_FALSE(rows.empty());

    AdSearchResult result = c.sizes.size() == 1 ? Search25(c.sizes[0], 71, c.mime, c.pmp, request_deals)
                                                : Search3(c.sizes, 71, c.mime, c.pmp, request_deals);
    ASSERT_FALSE(result.err) << result.err.text();
    EXPECT_FALSE(result.list.empty());
    // IsOrderedSelection passes when the result's ids appear in the rows' order, with rows left
    // out or repeated where they stand.
    EXPECT_TRUE(banner_testing::IsOrderedSelection(Ids(result.list), rows))
        << testing::PrintToString(Ids(result.list)) << " from " << testing::PrintToString(rows);
  }
}

}  // namespace
