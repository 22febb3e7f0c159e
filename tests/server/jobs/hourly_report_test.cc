// The hourly job against MariaDB and, for the quarter hours it waits for, the 15-minute job against the MongoDB
// test server (local time UTC).
#include "server/jobs/hourly_report.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <utility>
#include <vector>

#include "server/jobs/quarter_hour_rollup.h"
#include "server/jobs/rollup_fixture.h"

namespace jobs {
namespace {

using jobs_testing::LocalInstant;
using jobs_testing::Request25;
using jobs_testing::Wall;

const bool kZone = [] {
  setenv("TZ", "UTC", 1);
  tzset();
  return true;
}();

constexpr const char* kReportRows =
    "SELECT datatime, bidderid, ad_id, IFNULL((SELECT c.name FROM rv_country c WHERE c.id = r.country), 'none'), "
    "country_name, domain, ip, age, request_count, response_count, win_notice_count, click_count, "
    "impression_count, total_amount, admin_share FROM rv_qv_dsp_advanced_reports r ORDER BY datatime, ad_id, "
    "country_name";

class HourlyReportTest : public jobs_testing::RollUpStoreTest {
 protected:
  void SetUp() override {
    RollUpStoreTest::SetUp();
    if (IsSkipped()) return;
    Exec("DELETE FROM rv_country WHERE country_code IN ('QA', 'QB')");
    Exec(
        "INSERT INTO rv_country (name, country_code, iso_countycode_alpha3) VALUES ('Qaland', 'QA', 'QAL'), "
        "('Qbland', 'QB', 'QBL')");
  }
  void TearDown() override {
    if (!IsSkipped()) Exec("DELETE FROM rv_country WHERE country_code IN ('QA', 'QB')");
  }

  // A request row (ad 0) and a response row (ad 5) of one viewer in the bucket `datatime`.
  void SeedBuckets(const std::string& datatime, const std::string& country) {
    Exec(
        "INSERT INTO rv_qorv_data_bkt_migration (bidderid, country, domain, ip_address, user_age, request_count, "
        "datatime, date_created) VALUES (7, '" +
        country + "', 'news.example', '192.0.2.1', 31, 3, '" + datatime + "', '2021-03-09 00:00:00')");
    Exec(
        "INSERT INTO rv_qorv_data_bkt_migration (bidderid, ad_id, country, domain, ip_address, user_age, "
        "response_count, win_notice_count, click_count, impression_count, total_amount, admin_share, datatime, "
        "date_created) VALUES (7, 5, '" +
        country + "', 'news.example', '192.0.2.1', 31, 2, 1, 1, 2, 1.5, 0.25, '" + datatime +
        "', '2021-03-09 00:00:00')");
  }

  // The ledger rows of the quarter hours from `first` to `last`, as the 15-minute job leaves them.
  void Finish(WallTime first, WallTime last) {
    for (WallTime quarter = first; quarter <= last; quarter = quarter + kQuarterHour) {
      Exec("INSERT INTO rv_qorv_rollup_ledger (quarter_hour, finished_at) VALUES ('" + PaddedText(quarter) +
           "', '2021-03-09 00:00:00')");
    }
  }
};

TEST_F(HourlyReportTest, ReportsTheHourTwoHoursBackAndKeepsTheNext) {
  SeedBuckets("2021-03-09 08:00:00", "QA");
  SeedBuckets("2021-03-09 08:45:00", "QA");
  SeedBuckets("2021-03-09 08:45:00", "QBL");  // three-letter code
  SeedBuckets("2021-03-09 08:30:00", "ZZ");   // unknown
  SeedBuckets("2021-03-09 09:00:00", "QA");
  Finish(Wall(2021, 3, 9, 8, 0), Wall(2021, 3, 9, 9, 0));

  ReportHours(LocalInstant(2021, 3, 9, 10, 20));

  // Request rows keep ad 0 and response rows their ad: neither takes the other's counts or money.
  EXPECT_EQ(Texts(kReportRows),
            (std::vector<std::string>{
                "2021-03-09 08:00:00|7|0|none||news.example|192.0.2.1|31|3|0|0|0|0|0|0",
                "2021-03-09 08:00:00|7|0|Qaland|Qaland|news.example|192.0.2.1|31|6|0|0|0|0|0|0",
                "2021-03-09 08:00:00|7|0|Qbland|Qbland|news.example|192.0.2.1|31|3|0|0|0|0|0|0",
                "2021-03-09 08:00:00|7|5|none||news.example|192.0.2.1|31|0|2|1|1|2|1.5|0.25",
                "2021-03-09 08:00:00|7|5|Qaland|Qaland|news.example|192.0.2.1|31|0|4|2|2|4|3|0.5",
                "2021-03-09 08:00:00|7|5|Qbland|Qbland|news.example|192.0.2.1|31|0|2|1|1|2|1.5|0.25",
            }));
  EXPECT_EQ(Texts("SELECT datatime, COUNT(*) FROM rv_qorv_data_bkt_migration GROUP BY datatime"),
            std::vector<std::string>{"2021-03-09 09:00:00|2"});
}

TEST_F(HourlyReportTest, AFailedReportInsertDeletesNothing) {
  SeedBuckets("2021-03-09 08:00:00", "QA");
  SeedBuckets("2021-03-09 08:15:00", "ZZ");
  Finish(Wall(2021, 3, 9, 8, 0), Wall(2021, 3, 9, 8, 45));
  Exec("DROP TRIGGER IF EXISTS rollup_test_refuse_report");
  Exec(
      "CREATE TRIGGER rollup_test_refuse_report BEFORE INSERT ON rv_qv_dsp_advanced_reports FOR EACH ROW "
      "BEGIN IF NEW.country = 0 THEN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'refused'; END IF; END");

  ReportHours(LocalInstant(2021, 3, 9, 10, 20));
  Exec("DROP TRIGGER rollup_test_refuse_report");

  EXPECT_EQ(Texts("SELECT COUNT(*) FROM rv_qv_dsp_advanced_reports"), std::vector<std::string>{"0"});
  EXPECT_EQ(Texts("SELECT COUNT(*) FROM rv_qorv_data_bkt_migration"), std::vector<std::string>{"4"});

  // The next run reports them.
  ReportHours(LocalInstant(2021, 3, 9, 11, 20));
  EXPECT_EQ(Texts("SELECT COUNT(*) FROM rv_qv_dsp_advanced_reports"), std::vector<std::string>{"4"});
  EXPECT_EQ(Texts("SELECT COUNT(*) FROM rv_qorv_data_bkt_migration"), std::vector<std::string>{"0"});
}

TEST_F(HourlyReportTest, MissedRunsAreCaughtUpHourByHour) {
  SeedBuckets("2021-03-09 05:15:00", "QA");
  SeedBuckets("2021-03-09 07:45:00", "QA");
  Finish(Wall(2021, 3, 9, 5, 0), Wall(2021, 3, 9, 7, 45));

  store_testing::LogCapture log;
  ReportHours(LocalInstant(2021, 3, 9, 10, 20, 42));

  EXPECT_EQ(Texts("SELECT datatime, ad_id, request_count, response_count FROM rv_qv_dsp_advanced_reports "
                  "ORDER BY datatime, ad_id"),
            (std::vector<std::string>{"2021-03-09 05:00:00|0|3|0", "2021-03-09 05:00:00|5|0|2",
                                      "2021-03-09 07:00:00|0|3|0", "2021-03-09 07:00:00|5|0|2"}));
  std::vector<std::string> lines = log.Messages();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.front(), "MYSQL to MYSQL Migration started at 2021-03-09 10:20:00");
  EXPECT_EQ(lines.back().rfind("MYSQL to MYSQL Migration ended at ", 0), 0u);
}

// The 15-minute job is late with the last quarter hour of 08:00 (MongoDB was away, the bidder restarted): the
// hourly run at 10:20 finds three of its quarter hours in the ledger and leaves the hour alone; once the fourth
// is rolled up, the next hourly run reports the hour in one row per group, with all four quarter hours in it.
TEST_F(HourlyReportTest, AnHourWaitsForItsLastQuarterHourAndIsReportedInOnePiece) {
  const auto early_run = LocalInstant(2021, 3, 9, 9, 40), late_quarter_run = LocalInstant(2021, 3, 9, 10, 21);
  DropCollections(early_run);
  DropCollections(late_quarter_run);
  // One request of one viewer in each quarter hour of 08:00.
  const std::pair<int, const char*> requests[] = {
      {0, "08:05:00"}, {15, "08:16:00"}, {30, "08:31:00"}, {45, "08:46:00"}};
  for (const auto& [minute, recorded] : requests) {
    SeedRequest(Wall(2021, 3, 9, 8, minute), Request25(), std::string("2021-03-09 ") + recorded);
  }
  constexpr const char* kHourRows =
      "SELECT datatime, ad_id, request_count FROM rv_qv_dsp_advanced_reports WHERE datatime = '2021-03-09 08:00:00'";

  RollUpQuarterHours(early_run);  // up to 08:30
  ASSERT_EQ(Texts("SELECT COUNT(*) FROM rv_qorv_data_bkt_migration WHERE datatime >= '2021-03-09 08:00:00'"),
            std::vector<std::string>{"3"});
  ReportHours(LocalInstant(2021, 3, 9, 10, 20));
  EXPECT_EQ(Texts(kHourRows), std::vector<std::string>{}) << "three quarter hours of four: not reported";
  EXPECT_EQ(Texts("SELECT COUNT(*) FROM rv_qorv_data_bkt_migration"), std::vector<std::string>{"3"})
      << "its bucket rows wait";

  RollUpQuarterHours(late_quarter_run);  // 08:45 at last
  ReportHours(LocalInstant(2021, 3, 9, 10, 22));
  EXPECT_EQ(Texts(kHourRows), std::vector<std::string>{"2021-03-09 08:00:00|0|4"});
  EXPECT_EQ(Texts("SELECT COUNT(*) FROM rv_qorv_data_bkt_migration WHERE datatime < '2021-03-09 09:00:00'"),
            std::vector<std::string>{"0"});

  // An hour whose missing quarter hour lies beyond the 15-minute job's look-back will never be completed: it is
  // reported with what it has rather than kept for ever.
  SeedBuckets("2021-03-08 06:15:00", "QA");
  Finish(Wall(2021, 3, 8, 6, 15), Wall(2021, 3, 8, 6, 45));
  ReportHours(LocalInstant(2021, 3, 9, 10, 23));
  EXPECT_EQ(Texts("SELECT COUNT(*) FROM rv_qv_dsp_advanced_reports WHERE datatime = '2021-03-08 06:00:00'"),
            std::vector<std::string>{"2"});
}

}  // namespace
}  // namespace jobs
