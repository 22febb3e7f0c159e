// The 15-minute job against the MongoDB test server and MariaDB (local time UTC).
#include "server/jobs/quarter_hour_rollup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "server/jobs/rollup_fixture.h"

namespace jobs {
namespace {

using jobs_testing::LocalInstant;
using jobs_testing::Request25;
using jobs_testing::Request3;
using jobs_testing::Wall;

// Runs once, while statics are set up and before any test, so every local-time conversion in this
// file reads as UTC.
const bool kZone = [] {
  setenv("TZ", "UTC", 1);
  tzset();
  return true;
}();

// Selects every bucket column in a fixed order (datatime, ad, age), so Texts returns rows that can
// be compared directly with a literal vector.
constexpr const char* kBucketRows =
    "SELECT datatime, bidderid, ad_id, country, domain, os, ip_address, user_agent, language, currency, user_age, "
    "gender, device_type, device_make, device_model, page_url, ref_url, request_count, response_count, "
    "win_notice_count, test_win_notice_count, admin_share, total_amount, click_count, impression_count "
    "FROM rv_qorv_data_bkt_migration ORDER BY datatime, ad_id, user_age";

// Adds nothing to the shared roll-up fixture; each test seeds MongoDB and reads MariaDB through
// its helpers.
class QuarterHourRollUpTest : public jobs_testing::RollUpStoreTest {};

TEST_F(QuarterHourRollUpTest, GroupsOneQuarterHourIntoBucketRowsOnce) {
  const WallTime quarter = Wall(2021, 3, 9, 9, 0);
  const auto run = LocalInstant(2021, 3, 9, 10, 7);
  DropCollections(run);
  // Two 2.5 requests and one 3.0 request of one viewer; answers to the 2.5 ones for two ads; one answer was
  // written just after the quarter hour ended, in its request's collection.
  const qvmongo::KeptRequest first = SeedRequest(quarter, Request25(), "2021-03-09 09:05:00");
  // Recorded at 09:15:59, still inside the 09:00 quarter hour, so it joins the first request:
  // request_count 2 in the age-31 row.
  SeedRequest(quarter, Request25(), "2021-03-09 09:15:59");
  const qvmongo::KeptRequest third = SeedRequest(quarter, Request3(), "2021-03-09 09:10:00");
  SeedResponse<qvmongo::SerializeResponseData25>(quarter, first, 11, "2021-03-09 09:05:01");
  // Written after the quarter hour ended but kept in its request's collection, so it still counts:
  // ad 11 shows response_count 2.
  SeedResponse<qvmongo::SerializeResponseData25>(quarter, first, 11, "2021-03-09 09:16:02");
  SeedResponse<qvmongo::SerializeResponseData>(quarter, third, 12, "2021-03-09 09:10:01");

  // At 10:07 the latest due quarter hour is 09:00, and with an empty ledger the run takes the
  // whole day of 96 quarter hours ending there.
  RollUpQuarterHours(run);

  const std::string key = "|7|0|DEU|news.example|Linux|192.0.2.1|Mozilla/5.0|de|USD|";
  const std::string viewer = "|Acme|Desk|https://news.example/a|https://search.example/|";
  // Request rows keep ad 0 and are split by age: the 3.0 request has no user, so age 0 and an
  // empty gender. Each answered ad gets a row of its own.
  std::vector<std::string> expected = {
      // 3.0 record without a user: age 0
      "2021-03-09 09:00:00" + key + "0||2" + viewer + "1|0|0|0|0|0|0|0",
      "2021-03-09 09:00:00" + key + "31|M|2" + viewer + "2|0|0|0|0|0|0|0",
      "2021-03-09 09:00:00|7|11|DEU|news.example|Linux|192.0.2.1|Mozilla/5.0|de|USD|31|M|2" + viewer +
          "0|2|2|0|0.5|3|2|4",
      "2021-03-09 09:00:00|7|12|DEU|news.example|Linux|192.0.2.1|Mozilla/5.0|de|USD|0||2" + viewer +
          "0|1|1|0|0.25|1.5|1|2",
  };
  EXPECT_EQ(Texts(kBucketRows), expected);
  EXPECT_EQ(Texts("SELECT quarter_hour FROM rv_qorv_rollup_ledger WHERE quarter_hour = '2021-03-09 09:00:00'"),
            std::vector<std::string>{"2021-03-09 09:00:00"});
  // Every one of the 96 due quarter hours gets a ledger row, even those without data.
  EXPECT_EQ(Texts("SELECT COUNT(*) FROM rv_qorv_rollup_ledger"), std::vector<std::string>{"96"});

  // Later runs of the same bucket, here and at the next quarter hour, add nothing for it.
  RollUpQuarterHours(LocalInstant(2021, 3, 9, 10, 15));
  // The 10:15 run still ends at 09:00 and the 10:16 run ends at 09:15. Because 09:00 is already in
  // the ledger, neither adds rows for it.
  RollUpQuarterHours(LocalInstant(2021, 3, 9, 10, 16));
  EXPECT_EQ(Texts(kBucketRows), expected);
}

TEST_F(QuarterHourRollUpTest, CollidingStampsAreCountedOnceEach) {
  const WallTime early = Wall(2021, 1, 1, 1, 30);
  const WallTime late = Wall(2021, 1, 1, 13, 0);
  // Stamps are unpadded: 01:30 gives "2021"+"1"+"1"+"1"+"30" and 13:00 gives
  // "2021"+"1"+"1"+"13"+"0", both "202111130". The two quarter hours therefore share a collection
  // and only their record times keep them apart.
  ASSERT_EQ(Stamp(early), Stamp(late));
  const auto run = LocalInstant(2021, 1, 1, 14, 7);
  DropCollections(run);
  SeedRequest(early, Request25(), "2021-01-01 01:31:00");
  SeedRequest(late, Request25(), "2021-01-01 13:01:00");
  SeedRequest(late, Request25(), "2021-01-01 13:02:00");

  RollUpQuarterHours(run);

  EXPECT_EQ(Texts("SELECT datatime, request_count FROM rv_qorv_data_bkt_migration ORDER BY datatime"),
            (std::vector<std::string>{"2021-01-01 01:30:00|1", "2021-01-01 13:00:00|2"}));
}

TEST_F(QuarterHourRollUpTest, AFailedInsertLeavesNothingAndTheNextRunCompletesIt) {
  const WallTime quarter = Wall(2021, 5, 4, 9, 0);
  // Cleared at the later run's time too, since a second run follows the failed one.
  DropCollections(LocalInstant(2021, 5, 4, 10, 22));
  openrtb25::BidRequest refused = Request25();
  refused.Site->Inventory.Domain = "refused.example";
  SeedRequest(quarter, Request25(), "2021-05-04 09:01:00");
  SeedRequest(quarter, refused, "2021-05-04 09:02:00");
  Exec("DROP TRIGGER IF EXISTS rollup_test_refuse");
  Exec(
      "CREATE TRIGGER rollup_test_refuse BEFORE INSERT ON rv_qorv_data_bkt_migration FOR EACH ROW "
      "BEGIN IF NEW.domain = 'refused.example' THEN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'refused'; "
      "END IF; END");
  store_testing::LogCapture log;

  // The trigger refuses only the second request's row, yet the count below is 0. The quarter
  // hour's insert stands or falls as a whole, and with no ledger row it stays due.
  RollUpQuarterHours(LocalInstant(2021, 5, 4, 10, 7));
  Exec("DROP TRIGGER rollup_test_refuse");

  EXPECT_EQ(Texts("SELECT COUNT(*) FROM rv_qorv_data_bkt_migration"), std::vector<std::string>{"0"});
  EXPECT_EQ(Texts("SELECT COUNT(*) FROM rv_qorv_rollup_ledger WHERE quarter_hour = '2021-05-04 09:00:00'"),
            std::vector<std::string>{"0"});
  std::vector<std::string> lines = log.Messages();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "refused"), lines.end());

  // With the trigger gone, 09:00 is still missing from the ledger, so the 10:22 run rolls it up
  // again, this time with both domains.
  RollUpQuarterHours(LocalInstant(2021, 5, 4, 10, 22));
  EXPECT_EQ(Texts("SELECT domain, request_count FROM rv_qorv_data_bkt_migration ORDER BY domain"),
            (std::vector<std::string>{"news.example|1", "refused.example|1"}));
  EXPECT_EQ(Texts("SELECT COUNT(*) FROM rv_qorv_rollup_ledger WHERE quarter_hour = '2021-05-04 09:00:00'"),
            std::vector<std::string>{"1"});
}

TEST_F(QuarterHourRollUpTest, ATextLongerThanItsColumnIsCutNotRefused) {
  const WallTime quarter = Wall(2021, 6, 8, 9, 15);
  const auto run = LocalInstant(2021, 6, 8, 10, 20);
  DropCollections(run);
  openrtb25::BidRequest odd = Request25();
  odd.Device->Make = std::string(300, 'm');
  odd.Cur = {std::string(40, 'C')};
  SeedRequest(quarter, odd, "2021-06-08 09:20:00");

  RollUpQuarterHours(run);

  // The 300-character make is cut to 255 and the 40-character currency to 16; the row is still
  // written with its count.
  EXPECT_EQ(Texts("SELECT CHAR_LENGTH(device_make), CHAR_LENGTH(currency), request_count "
                  "FROM rv_qorv_data_bkt_migration"),
            std::vector<std::string>{"255|16|1"});
}

TEST_F(QuarterHourRollUpTest, AnUnreachableMongoDbEndsTheRunWithNothingWritten) {
  settings::MongoSettings unreachable = settings_.mongo;
  // A closed port makes every MongoDB call of the run fail.
  unreachable.host = "127.0.0.1:" + std::to_string(store_testing::ClosedPort());
  qvmongo::Initialize(unreachable);
  store_testing::LogCapture log;

  RollUpQuarterHours(LocalInstant(2021, 7, 6, 10, 7));

  EXPECT_EQ(Texts("SELECT COUNT(*) FROM rv_qorv_rollup_ledger"), std::vector<std::string>{"0"});
  std::vector<std::string> lines = log.Messages();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.front(), "MongoDB to MYSQL Migration started at 2021-07-06 10:07:00");
  // The log begins with the run's start and ends with the error line, and the ledger stays empty,
  // so no quarter hour is marked finished.
  EXPECT_EQ(lines.back().rfind("Error occured :  ", 0), 0u) << lines.back();
}

}  // namespace
}  // namespace jobs
