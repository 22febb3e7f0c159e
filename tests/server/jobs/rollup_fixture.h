// Set-up of the roll-up tests against the stores of scripts/services.sh: both stores initialised, the roll-up
// tables emptied, and records seeded straight into a quarter hour's collections in their stored form.
#pragma once

#include <gtest/gtest.h>
#include <mongoc/mongoc.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "qvdb/qvdb.h"
#include "qvmongo/connection.h"
#include "qvmongo/insert.h"
#include "qvmongo/records25.h"
#include "qvmongo/records3.h"
#include "server/jobs/quarter_hours.h"
#include "server/jobs/wall_times.h"
#include "support/store_testing.h"

namespace jobs_testing {

// A 2.5 request record of bidder 7 from a desktop in Germany, recorded at `datetime`.
inline qvmongo::SerializeRequestData25 Request25(const std::string& datetime) {
  qvmongo::SerializeRequestData25 record;
  record.ID = qvmongo::ObjectId::New();
  record.RequestID = "req-25";
  record.Bidderid = 7;
  record.Cur = "USD";
  record.Geo.emplace().Country = "DEU";
  openrtb25::Device& device = record.Device.emplace();
  device.UA = "Mozilla/5.0";
  device.IP = "192.0.2.1";
  device.DeviceType = 2;
  device.Make = "Acme";
  device.Model = "Desk";
  device.OS = "Linux";
  device.Language = "de";
  openrtb25::Site& site = record.Site.emplace();
  site.Inventory.Domain = "news.example";
  site.Page = "https://news.example/a";
  site.Ref = "https://search.example/";
  openrtb25::User& user = record.User.emplace();
  user.YOB = 1990;
  user.Gender = "M";
  record.Datetime = datetime;
  return record;
}

// A 3.0 request record with the same viewer, its site and device type under the 3.0 keys.
inline qvmongo::SerializeRequestData Request3(const std::string& datetime) {
  qvmongo::SerializeRequestData record;
  record.ID = qvmongo::ObjectId::New();
  record.RequestID = "req-30";
  record.Bidderid = 7;
  record.Cur = "USD";
  record.Geo.emplace().Country = "DEU";
  openrtb3::Device& device = record.Device.emplace();
  device.UA = "Mozilla/5.0";
  device.IP = "192.0.2.1";
  device.Type = 2;
  device.Make = "Acme";
  device.Model = "Desk";
  device.OS = "Linux";
  device.Language = "de";
  openrtb3::Site& site = record.Site.emplace();
  site.Domain = "news.example";
  site.Page = "https://news.example/a";
  site.RefPage = "https://search.example/";
  record.Datetime = datetime;  // no user: no year of birth
  return record;
}

class RollUpStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    if (!store_testing::LoadStoreSettings(settings_, why)) GTEST_SKIP() << why;
    qvdb::Initialize(settings_.mysql);
    qvmongo::Initialize(settings_.mongo);
    for (const char* table : {"rv_qorv_data_bkt_migration", "rv_qv_dsp_advanced_reports", "rv_qorv_rollup_ledger"}) {
      ASSERT_FALSE(qvdb::DbQuery(std::string("DELETE FROM ") + table).err) << table;
    }
  }

  // Empties the collections of every quarter hour a run at `run` looks at, so records of earlier test runs
  // (the test server keeps them for hours) never mix in.
  void DropCollections(std::chrono::system_clock::time_point run) {
    for (jobs::WallTime quarter : jobs::DueQuarterHours(jobs::WallClock(run), {})) {
      for (const char* prefix : {"qvrequest_", "qvresponse_"}) {
        qvmongo::CollectionResult opened = qvmongo::MongoCollection(prefix + jobs::Stamp(quarter));
        ASSERT_FALSE(opened.err);
        mongoc_collection_drop(opened.collection.get(), nullptr);  // fails harmlessly when there is none
      }
    }
  }

  template <typename Record>
  void Seed(const char* prefix, jobs::WallTime quarter, const Record& record) {
    qvmongo::CollectionResult opened = qvmongo::MongoCollection(prefix + jobs::Stamp(quarter));
    ASSERT_FALSE(opened.err);
    ASSERT_TRUE(qvmongo::InsertRecord(opened.collection, record));
  }

  template <typename Request>
  void SeedRequest(jobs::WallTime quarter, const Request& request) {
    Seed("qvrequest_", quarter, request);
  }

  // A response to `request` for ad `ad_id`, with a win notice, a click and money on it.
  template <typename Response, typename Request>
  void SeedResponse(jobs::WallTime quarter, const Request& request, int64_t ad_id, const std::string& datetime) {
    qvmongo::ObjectId objid = qvmongo::ObjectId::New();
    const std::string bid = "bid-" + objid.Hex();  // the record borrows it
    Response response(objid, bid, "{}", 7, ad_id, datetime, request);
    response.WinNotice = 1;
    response.Click = 1;
    response.Impression = 2;
    response.Price = 1.5;
    response.AdminShare = 0.25;
    Seed("qvresponse_", quarter, response);
  }

  // One text per row of `query` (its columns joined by "|"), in the order the query gives.
  static std::vector<std::string> Texts(const std::string& query) {
    std::vector<std::string> texts;
    auto [rows, err] = qvdb::DbQuery(query);
    EXPECT_FALSE(err) << err.text();
    while (rows.Next()) {
      std::string line;
      for (size_t i = 0; i < rows.ColumnCount(); ++i) {
        std::string value;
        EXPECT_FALSE(rows.ScanColumn(i, value));
        line += (i ? "|" : "") + value;
      }
      texts.push_back(line);
    }
    return texts;
  }

  static void Exec(const std::string& statement) {
    qvdb::QueryResult result = qvdb::DbQuery(statement);
    ASSERT_FALSE(result.err) << statement << ": " << result.err.text();
  }

  settings::Settings settings_;
};

}  // namespace jobs_testing
