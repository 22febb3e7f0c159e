// The video and audio searches against the stand-in procedures of db/fixtures/vast_search.sql (its header names
// the exchanges these tests use).
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "qvgetad_models/vast_search.h"
#include "qvlogger/text_form.h"
#include "support/banner_testing.h"

namespace {

using qvgetad_models::VastBounds;

// The shared banner-store fixture supplies the Disconnect and Reconnect used by the failure test.
class VastSearchTest : public banner_testing::BannerStoresTest {};

// The recorded calls of the stand-ins for one exchange, oldest first, as "proc|mime|ctype|linearity|inwrap|
// overlay|pmp" with NULL written out.
std::vector<std::string> Calls(int64_t dsp_id) {
  auto [rows, err] = qvdb::DbQuery(
      "SELECT proc, mime, ctype, linearity, inwrap, overlay, is_pmp FROM test_vast_calls WHERE dsp_id = ? ORDER BY id",
      dsp_id);
  EXPECT_FALSE(err);
  std::vector<std::string> calls;
  while (rows.Next()) {
    // Columns are read as NullString, so a SQL NULL is written "NULL" and stays distinct from an
    // empty string.
    qvdb::NullString values[7];
    EXPECT_FALSE(rows.Scan(values[0], values[1], values[2], values[3], values[4], values[5], values[6]));
    std::string call;
    for (const auto& value : values) {
      if (!call.empty()) call += '|';
      call += value.Valid ? value.String : "NULL";
    }
    calls.push_back(call);
  }
  return calls;
}

// Removing this exchange's earlier rows makes the expected call list independent of previous runs.
void ClearCalls(int64_t dsp_id) {
  ASSERT_FALSE(qvdb::DbQuery("DELETE FROM test_vast_calls WHERE dsp_id = ?", dsp_id).err);
}

TEST_F(VastSearchTest, ProceduresGetTheirArgumentsWithNulls) {
  ClearCalls(7310);
  const std::vector<std::string> mime = {"video/mp4"};
  for (int64_t linearity : {0, 1, 2, 3}) {
    EXPECT_FALSE(qvgetad_models::VideoSearch(mime, {2, 3, 5, 6, 2}, linearity, {}, 7310, 0, {}).err);
  }
  EXPECT_FALSE(qvgetad_models::VideoSearch(mime, {}, 0, {}, 7310, 1, {}).err);
  EXPECT_FALSE(qvgetad_models::AudioSearch({"audio/mp4", "audio/ogg"}, {11}, {}, 7310, 0, {}).err);
  const std::string overlays = "image_overlay,VAST_OVERLAY_FORMAT_WRAPPER";
  // Linearity 0 reaches the procedure as SQL NULL, while an empty overlay list arrives as an empty
  // string. The audio call passes a NULL linearity and overlay, and protocol 11 alone gives ctype
  // "4" and inWrap "1".
  EXPECT_EQ(Calls(7310), (std::vector<std::string>{
                             "video|video/mp4|1,2|NULL|1,2|" + overlays + "|0",
                             "video|video/mp4|1,2|1|1,2||0",
                             "video|video/mp4|1,2|2|0|" + overlays + "|0",
                             "video|video/mp4|1,2|3|1,2|" + overlays + "|0",
                             "video|video/mp4||NULL|||1",
                             "audio|audio/mp4,audio/ogg|4|NULL|1|NULL|0",
                         }));
}

TEST_F(VastSearchTest, EveryColumnLandsInItsField) {
  // Exchange 7301's procedure returns one row in which column n holds 1000+n in integer columns
  // and "c" followed by n in text columns.
  const auto result = qvgetad_models::VideoSearch({}, {}, 0, {}, 7301, 0, {});
  ASSERT_FALSE(result.err) << result.err.text();
  ASSERT_EQ(result.list.size(), 1u);

  // The record's fields by the column that fills them; the others stay at their zero values.
  const char* first[] = {"Ad_id",
                         "Clientid",
                         "Clientname",
                         "Placement_id",
                         "Name",
                         "Storagetype",
                         "Filename",
                         "Imageurl",
                         "Width",
                         "Height",
                         "Weight",
                         "Url",
                         "Bannertext",
                         "Compiledlimitation",
                         "Revenue",
                         "Revenue_type",
                         "Campaign_weight",
                         "Htmltemplate",
                         "Pmp",
                         "Deal_id",
                         "Parameters",
                         "Status",
                         "Banner_vast_element_id"};
  std::map<std::string, int> column;
  // The first 23 fields map to columns 1 to 23, and SecondRevenue maps to column 110.
  for (int i = 0; i < 23; ++i) column[first[i]] = i + 1;
  column["SecondRevenue"] = 110;
  int vast_column = 0;
  // From Vast_element_type onward, fields take columns 25 upward in the order ForEachField visits
  // them.
  qvjson::ForEachField(result.list[0], [&](const qvjson::FieldInfo& field, const auto&) {
    if (field.name == "Vast_element_type") vast_column = 25;
    if (vast_column > 0) column[std::string(field.name)] = vast_column++;
  });
  ASSERT_EQ(vast_column, 110) << "85 VAST fields from column 25 on";

  // Fields absent from the map must stay at their zero values: 0, "" or an invalid Null value.
  // Fields of other types are not checked.
  qvjson::ForEachField(result.list[0], [&](const qvjson::FieldInfo& field, const auto& value) {
    using T = std::decay_t<decltype(value)>;
    auto found = column.find(std::string(field.name));
    const int n = found == column.end() ? 0 : found->second;
    if constexpr (std::is_same_v<T, int64_t>) {
      EXPECT_EQ(value, n ? 1000 + n : 0) << field.name;
    } else if constexpr (std::is_same_v<T, std::string>) {
      EXPECT_EQ(value, n ? "c" + std::to_string(n) : "") << field.name;
    } else if constexpr (std::is_same_v<T, qvdb::NullString>) {
      EXPECT_EQ(value, (n ? qvdb::NullString{"c" + std::to_string(n), true} : qvdb::NullString{})) << field.name;
    } else if constexpr (std::is_same_v<T, qvdb::NullInt64>) {
      EXPECT_EQ(value, (n ? qvdb::NullInt64{1000 + n, true} : qvdb::NullInt64{})) << field.name;
    }
  });
}

std::vector<int64_t> VideoIds(int64_t linearity, const VastBounds& bounds) {
  // These use exchange 7302 as a public request with no mime types, protocols or deals, so only
  // the bounds change which of ads 401 to 409 come back.
  auto result = qvgetad_models::VideoSearch({}, {}, linearity, bounds, 7302, 0, {});
  EXPECT_FALSE(result.err);
  return banner_testing::Ids(result.list);
}

std::vector<int64_t> AudioIds(const VastBounds& bounds) {
  auto result = qvgetad_models::AudioSearch({}, {}, bounds, 7302, 0, {});
  EXPECT_FALSE(result.err);
  return banner_testing::Ids(result.list);
}

TEST_F(VastSearchTest, DurationAndBitRateFiltersOfVideoAndAudio) {
  using Ids = std::vector<int64_t>;
  const Ids all = {401, 402, 403, 404, 405, 406, 407, 408, 409};
  // A 30-second maximum with a 10-second extension drops 402 alone at linearity 1.
  EXPECT_EQ(VideoIds(1, {.maxDuration = 30, .maxExtended = 10}), (Ids{401, 403, 404, 405, 406, 407, 408, 409}));
  EXPECT_EQ(VideoIds(0, {.maxDuration = 30, .maxExtended = -1}), all);
  EXPECT_EQ(VideoIds(0, {.minDuration = 15}), (Ids{401, 402, 403, 404, 406, 407, 408, 409}));
  EXPECT_EQ(VideoIds(2, {.minDuration = 15, .maxDuration = 20, .minBitRate = 600}), all) << "non-linear: no filter";

  // Bit rate: NULL and "1500kbps" read as 0; the video search then skips the filter, the audio search does not.
  EXPECT_EQ(VideoIds(1, {.minBitRate = 500}), all);
  EXPECT_EQ(AudioIds({.minBitRate = 500}), (Ids{408, 409}));
  // A maximum of 1000 drops 409 from both searches.
  EXPECT_EQ(VideoIds(1, {.maxBitRate = 1000}), (Ids{401, 402, 403, 404, 405, 406, 407, 408}));
  EXPECT_EQ(AudioIds({.maxBitRate = 1000}), (Ids{401, 402, 403, 404, 405, 406, 407, 408}));
}

TEST_F(VastSearchTest, PrivateDealsMakeOneCopyPerMatchingDeal) {
  qvjson::List<openrtb25::Deal> deals;
  for (auto [id, floor] : {std::pair{"d2", 1.0}, std::pair{"d1", 0.5}, std::pair{"d3", 0.5}}) {
    openrtb25::Deal& deal = deals.emplace_back();
    deal.ID = id;
    deal.BidFloor = floor;
  }
  // Audio on exchange 7303 with the private flag gives copies for d2 and then d1, in the request's
  // deal order; d3 yields no copy.
  auto result = qvgetad_models::AudioSearch({}, {}, {}, 7303, 1, qvgetad_models::RequestDeals(deals));
  ASSERT_FALSE(result.err);
  ASSERT_EQ(result.list.size(), 2u);
  EXPECT_EQ(result.list[0].BidDealId(), "d2");
  EXPECT_EQ(result.list[1].BidDealId(), "d1");
}

TEST_F(VastSearchTest, AFailedCallGivesTheErrorAndNoList) {
  // Reconnecting right after the call, before any expectation, restores the connection for later
  // tests even when a check fails.
  Disconnect();
  auto result = qvgetad_models::VideoSearch({}, {}, 0, {}, 7302, 0, {});
  Reconnect();
  EXPECT_TRUE(result.err);
  EXPECT_TRUE(result.list.empty());
}

}  // namespace
