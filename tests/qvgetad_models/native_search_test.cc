// Runs against the MariaDB of scripts/services.sh (label "integration"), with the native test data
// (db/fixtures/native_search.sql names its rows and exchanges).
#include "qvgetad_models/native_search.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "qvgetad_models/native_data_objects.h"
#include "support/banner_testing.h"

namespace {

using banner_testing::Ids;
using qvgetad::CandidateList;
using qvgetad::GetAd;
using qvgetad_models::AdSearchResult;
using qvgetad_models::DataObjects;
using qvgetad_models::NativeFmt;
using qvgetad_models::NativeSearch;
using qvgetad_models::RequestDeals;

NativeFmt MainImage(std::optional<int64_t> titleLen = std::nullopt, std::optional<int64_t> dataLen = std::nullopt) {
  NativeFmt fmt;
  fmt.titleLen = titleLen;
  fmt.imgType = 3;
  fmt.imgW = 1200;
  fmt.imgH = 627;
  fmt.imgMime = "jpg,png";
  fmt.dataLen = dataLen;
  return fmt;
}

// The arguments of one call of the stand-in `getNativeAd`.
struct Call {
  int64_t width = 0, height = 0;
  std::string mime, storagetype;
  int64_t dsp_id = 0, is_pmp = 0;
  bool operator==(const Call&) const = default;
};

std::vector<Call> Calls(int64_t dsp_id) {
  std::vector<Call> calls;
  auto [rows, err] = qvdb::DbQuery(
      "SELECT width, height, mime, storagetype, dsp_id, is_pmp FROM test_getnativead_calls WHERE dsp_id = ? "
      "ORDER BY id",
      dsp_id);
  EXPECT_FALSE(err) << err.text();
  while (rows.Next()) {
    Call& call = calls.emplace_back();
    qvdb::Error scan = rows.Scan(call.width, call.height, call.mime, call.storagetype, call.dsp_id, call.is_pmp);
    EXPECT_FALSE(scan) << scan.text();
  }
  return calls;
}

class NativeSearchTest : public banner_testing::BannerStoresTest {
 protected:
  // The search with standard output (the data-object lines) captured.
  AdSearchResult Search(const NativeFmt& fmt, int64_t dsp, int8_t pmp = 0,
                        const RequestDeals& deals = RequestDeals()) const {
    testing::internal::CaptureStdout();
    AdSearchResult result = NativeSearch(fmt, dsp, qvgetad_models::kNativeStorageType, pmp, deals);
    testing::internal::GetCapturedStdout();
    return result;
  }

  const GetAd& Find(const CandidateList& list, int64_t id) const {
    for (const GetAd& ad : list) {
      if (ad.Ad_id == id) return ad;
    }
    ADD_FAILURE() << "no ad " << id;
    static const GetAd kNone;
    return kNone;
  }
};

TEST_F(NativeSearchTest, TheTitleMayTakeTitleLenBytesAndNoMore) {
  struct Case {
    std::optional<int64_t> titleLen;
    std::vector<int64_t> ids;
  };
  // 7321 "Lakeside summer sale" 20 bytes; 7322 25 bytes; 7323 20 characters in 26 bytes; 7324 5 bytes.
  for (const Case& c : {
           Case{std::nullopt, {7321, 7322, 7323, 7324}},
           Case{26, {7321, 7322, 7323, 7324}},
           Case{25, {7321, 7322, 7324}},
           Case{24, {7321, 7324}},
           Case{0, {}},
       }) {
    SCOPED_TRACE(c.titleLen ? std::to_string(*c.titleLen) : "no title length");
    AdSearchResult result = Search(MainImage(c.titleLen), 81);
    EXPECT_FALSE(result.err) << result.err.text();
    EXPECT_EQ(Ids(result.list), c.ids);
  }
  // Other sizes, and requests without an image (any size), find what the procedure gives for them.
  NativeFmt small = MainImage();
  small.imgW = 300;
  small.imgH = 250;
  EXPECT_EQ(Ids(Search(small, 81).list), std::vector<int64_t>{7327});
  EXPECT_EQ(Ids(Search(NativeFmt(), 81).list), (std::vector<int64_t>{7321, 7322, 7323, 7324, 7327}));
  EXPECT_TRUE(Search(MainImage(), 8).list.empty());  // an exchange no campaign buys from
}

TEST_F(NativeSearchTest, TheRecordComesFromTheRowAndItsParameters) {
  std::string second;  // the second-highest campaign price of the whole table
  ASSERT_FALSE(qvdb::DbQueryRow("SELECT DISTINCT revenue FROM rv_campaigns WHERE revenue IS NOT NULL "
                                "ORDER BY revenue DESC LIMIT 1 OFFSET 1")
                   .Scan(second));
  AdSearchResult result = Search(MainImage(), 81);
  ASSERT_FALSE(result.err) << result.err.text();

  GetAd want;
  want.Ad_id = 7321;
  want.Clientid = 7301;
  want.Clientname = "Lakeside Goods";
  want.Placement_id = 7311;
  want.Name = "lakeside main";
  want.Storagetype = "html";
  want.Filename = "lakeside-1200x627.jpg";  // from the parameters, not the row
  want.Ext_bannertype = "bannerTypeHtml:oxHtml:native";
  want.Icon_image = "lakeside-icon.png";
  want.Is_icon_image = "1";
  want.Imageurl = "https://cdn.example/l.jpg";
  want.Data_objects = DataObjects{{1, "Lakeside Goods"}, {2, "Boats & <paddles>"}, {6, "$19.99"}, {9, "Pier 4"}};
  want.Width = 1200;
  want.Height = 627;
  want.Weight = 1;
  want.Url = "https://lakeside.example/summer";
  want.Bannertext = "Summer";
  want.Revenue = "6.0000";
  want.SecondRevenue = {second, true};
  want.Revenue_type = 1;
  want.Campaign_weight = 2;
  want.Title = "Lakeside summer sale";
  want.Length = 20;
  ASSERT_FALSE(qvdb::DbQueryRow("SELECT parameters FROM rv_banners WHERE bannerid = 7321").Scan(want.Parameters));
  EXPECT_EQ(Find(result.list, 7321), want);

  const GetAd& sized = Find(result.list, 7324);  // native width 600, native height "tall"
  EXPECT_EQ(sized.Width, 600);
  EXPECT_EQ(sized.Height, 0);
  EXPECT_EQ(sized.Is_icon_image, "");
  EXPECT_EQ(sized.Data_objects, (DataObjects{{12, "Go"}}));
  EXPECT_EQ(Find(result.list, 7323).Data_objects, DataObjects{});  // data objects that are not JSON
  EXPECT_EQ(Find(result.list, 7323).Length, 26);
}

TEST_F(NativeSearchTest, ThePriceDataTextKeepsToTheDataLengthOfEachRequest) {
  for (auto [dataLen, price] :
       std::vector<std::pair<std::optional<int64_t>, bool>>{{std::nullopt, true}, {6, true}, {5, false}, {7, true}}) {
    AdSearchResult result = Search(MainImage(std::nullopt, dataLen), 81);
    const GetAd& ad = Find(result.list, 7321);
    ASSERT_TRUE(ad.Data_objects);
    EXPECT_EQ(ad.Data_objects->count(6), price ? 1u : 0u);
    EXPECT_EQ(ad.Data_objects->size(), price ? 4u : 3u);
  }
}

TEST_F(NativeSearchTest, RowsWhoseParametersCannotMakeAnAdAreDroppedWithALogLine) {
  AdSearchResult result = Search(MainImage(), 85);
  ASSERT_FALSE(result.err) << result.err.text();
  EXPECT_EQ(Ids(result.list), (std::vector<int64_t>{7321, 7322, 7323, 7324}));
  std::vector<std::string> messages = log_.Messages();
  auto logged = [&](std::string_view part) {
    for (const std::string& m : messages) {
      if (m.find(part) != std::string::npos) return true;
    }
    return false;
  };
  EXPECT_TRUE(logged("php unserialize: ")) << testing::PrintToString(messages);
  EXPECT_TRUE(logged("Native ad 7326 is not shown: its parameters hold no title"));
  EXPECT_TRUE(logged("syntax error at offset 0")) << "the data objects that are not JSON";
}

TEST_F(NativeSearchTest, TheProcedureGetsItsArgumentsBoundAndInOrder) {
  const std::string storage(qvgetad_models::kNativeStorageType);
  NativeFmt odd = MainImage();
  odd.imgMime = "png','x";       // reaches the procedure as it is
  odd.imgW = 100000 + getpid();  // nothing cached, so the search must ask the database
  const size_t before = Calls(83).size();
  Search(odd, 83);
  Search(NativeFmt(), 83, 1);
  std::vector<Call> calls = Calls(83);
  ASSERT_GE(calls.size(), before);
  calls.erase(calls.begin(), calls.begin() + static_cast<std::ptrdiff_t>(before));
  EXPECT_EQ(calls, (std::vector<Call>{{*odd.imgW, 627, "png','x", storage, 83, 0},
                                      {0, 0, "jpg,gif,jpeg,png", storage, 83, 1}}));
}

TEST_F(NativeSearchTest, ASecondSearchWithTheSameArgumentsNeedsNoDatabase) {
  const size_t before = Calls(82).size();
  ASSERT_EQ(Ids(Search(MainImage(25), 82).list), (std::vector<int64_t>{7321, 7322, 7324}));
  EXPECT_EQ(Calls(82).size(), before + 1);
  // The title and data lengths are not arguments: the cached rows serve every request of the same image.
  Disconnect();
  AdSearchResult cached = Search(MainImage(std::nullopt, 5), 82);
  Reconnect();
  ASSERT_FALSE(cached.err) << cached.err.text();
  EXPECT_EQ(Ids(cached.list), (std::vector<int64_t>{7321, 7322, 7323, 7324}));
  EXPECT_EQ(Find(cached.list, 7321).Data_objects->count(6), 0u);
  EXPECT_EQ(Calls(82).size(), before + 1);
  // Requests that change nothing share the cached records; the one whose price text is cut has a copy of its own.
  const AdSearchResult whole = Search(MainImage(), 82);
  EXPECT_EQ(&Find(whole.list, 7321), &Find(Search(MainImage(), 82).list, 7321));
  EXPECT_NE(&Find(whole.list, 7321), &Find(cached.list, 7321));
  EXPECT_EQ(&Find(whole.list, 7322), &Find(cached.list, 7322)) << "7322 has no price text to cut";
  // Other arguments are other lists.
  Search(MainImage(), 82, 1);
  EXPECT_EQ(Calls(82).size(), before + 2);
}

TEST_F(NativeSearchTest, EachPrivateRequestGetsTheCopiesOfItsOwnDeals) {
  // Campaign 7312 sells deals nd-1 and nd-2 at 6.50.
  qvjson::List<openrtb25::Deal> deals25;
  for (auto [id, floor] : {std::pair{"nd-2", 1.0}, std::pair{"nd-1", 7.0}, std::pair{"nd-1", 6.0}}) {
    openrtb25::Deal& deal = deals25.emplace_back();
    deal.ID = id;
    deal.BidFloor = floor;
  }
  CandidateList copies = Search(MainImage(), 86, 1, RequestDeals(deals25)).list;
  ASSERT_EQ(Ids(copies), (std::vector<int64_t>{7329, 7329}));
  EXPECT_EQ(copies[0].Matched_deal, "nd-2");
  EXPECT_EQ(copies[1].Matched_deal, "nd-1");

  // The same cached rows for an OpenRTB 3.0 item with other deals.
  qvjson::List<openrtb3::Deal> deals3;
  openrtb3::Deal& deal = deals3.emplace_back();
  deal.ID = "nd-1";
  deal.Flr = 6.5;  // a price equal to the floor fails
  EXPECT_TRUE(Search(MainImage(), 86, 1, RequestDeals(deals3)).list.empty());
  deal.Flr = 2;
  EXPECT_EQ(Ids(Search(MainImage(), 86, 1, RequestDeals(deals3)).list), std::vector<int64_t>{7329});
  EXPECT_TRUE(Search(MainImage(), 86, 1).list.empty());                        // no deals
  EXPECT_TRUE(Search(MainImage(), 86, 0, RequestDeals(deals3)).list.empty());  // not a public campaign
}

TEST_F(NativeSearchTest, OddRowsReadAsZeroOrFailTheSearch) {
  AdSearchResult nulls = Search(NativeFmt(), 8901);
  ASSERT_FALSE(nulls.err) << nulls.err.text();
  ASSERT_EQ(Ids(nulls.list), std::vector<int64_t>{7390});
  EXPECT_EQ(nulls.list[0].Clientname, "");
  EXPECT_EQ(nulls.list[0].Width, 0);
  EXPECT_EQ(nulls.list[0].Revenue, "");
  EXPECT_EQ(nulls.list[0].Filename, "n.jpg");
  EXPECT_EQ(nulls.list[0].SecondRevenue, (qvdb::NullString{"", false}));

  // A width that is no number fails the read: no list, not even the rows before it, and nothing cached.
  const size_t before = Calls(8902).size();
  for (int i = 0; i < 2; ++i) {
    AdSearchResult bad = Search(NativeFmt(), 8902);
    EXPECT_TRUE(bad.err);
    EXPECT_NE(bad.err.text().find("\"width\""), std::string::npos) << bad.err.text();
    EXPECT_TRUE(bad.list.empty());
  }
  EXPECT_EQ(Calls(8902).size(), before + 2) << "a failed read is asked again";
}

TEST_F(NativeSearchTest, AFailingQueryReturnsItsErrorAndNoList) {
  NativeFmt fmt = MainImage();
  fmt.imgW = 200000 + getpid();  // nothing cached, so the search must ask the database
  Disconnect();
  AdSearchResult unreachable = Search(fmt, 81);
  Reconnect();
  EXPECT_TRUE(unreachable.err);
  EXPECT_TRUE(unreachable.list.empty());
  // Nothing was kept from the failure.
  EXPECT_FALSE(Search(fmt, 81).err);
}

}  // namespace
