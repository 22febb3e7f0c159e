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
#include "qvmongo/save25.h"
#include "qvmongo/save3.h"
#include "server/jobs/quarter_hours.h"
#include "server/jobs/wall_times.h"
#include "support/store_testing.h"

namespace jobs_testing {

// A 2.5 request of a desktop in Germany.
inline openrtb25::BidRequest Request25() {
  openrtb25::BidRequest request;
  request.ID = "req-25";
  request.Cur = {"USD"};
  openrtb25::Device& device = request.Device.emplace();
  device.Geo.emplace().Country = "DEU";
  device.UA = "Mozilla/5.0";
  device.IP = "192.0.2.1";
  device.DeviceType = 2;
  device.Make = "Acme";
  device.Model = "Desk";
  device.OS = "Linux";
  device.Language = "de";
  openrtb25::Site& site = request.Site.emplace();
  site.Inventory.Domain = "news.example";
  site.Page = "https://news.example/a";
  site.Ref = "https://search.example/";
  openrtb25::User& user = request.User.emplace();
  user.YOB = 1990;
  user.Gender = "M";
  return request;
}

// A 3.0 request with the same viewer, its site and device type under the 3.0 keys.
inline openrtb3::Request Request3() {
  openrtb3::Request request;
  request.ID = "req-30";
  request.Cur = {"USD"};
  openrtb3::Device& device = request.Context.Device.emplace();
  device.Geo.emplace().Country = "DEU";
  device.UA = "Mozilla/5.0";
  device.IP = "192.0.2.1";
  device.Type = 2;
  device.Make = "Acme";
  device.Model = "Desk";
  device.OS = "Linux";
  device.Language = "de";
  openrtb3::Site& site = request.Context.Site.emplace();
  site.Domain = "news.example";
  site.Page = "https://news.example/a";
  site.RefPage = "https://search.example/";
  return request;  // no user: no year of birth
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

  static void Seed(const char* prefix, jobs::WallTime quarter, const bson_t& document) {
    qvmongo::CollectionResult opened = qvmongo::MongoCollection(prefix + jobs::Stamp(quarter));
    ASSERT_FALSE(opened.err);
    ASSERT_TRUE(qvmongo::InsertDocument(opened.collection, document));
  }

  // The request record of `request` from bidder 7, recorded at `datetime`; what it keeps for its responses.
  static qvmongo::KeptRequest SeedRequest(jobs::WallTime quarter, const openrtb25::BidRequest& request,
                                          const std::string& datetime) {
    return SeedRequestRecord(
        quarter, datetime, [&](qvmongo::KeptRequest& kept) { return qvmongo::BuildRequestRecord25(request, 7, kept); });
  }
  static qvmongo::KeptRequest SeedRequest(jobs::WallTime quarter, const openrtb3::Request& request,
                                          const std::string& datetime) {
    return SeedRequestRecord(quarter, datetime,
                             [&](qvmongo::KeptRequest& kept) { return qvmongo::BuildRequestRecord(request, 7, kept); });
  }

  // A response to the request that kept `request`, for ad `ad_id`, with a win notice, a click and money on it.
  template <typename Response>
  void SeedResponse(jobs::WallTime quarter, const qvmongo::KeptRequest& request, int64_t ad_id,
                    const std::string& datetime) {
    qvmongo::ObjectId objid = qvmongo::ObjectId::New();
    const std::string bid = "bid-" + objid.Hex();  // the record borrows it
    Response response(objid, bid, "{}", 7, ad_id, datetime, request);
    response.WinNotice = 1;
    response.Click = 1;
    response.Impression = 2;
    response.Price = 1.5;
    response.AdminShare = 0.25;
    bson_t* document = qvmongo::ScratchDocument();
    ASSERT_TRUE(qvmongo::AppendBsonFields(document, response));
    Seed("qvresponse_", quarter, *document);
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

 private:
  template <typename Build>
  static qvmongo::KeptRequest SeedRequestRecord(jobs::WallTime quarter, const std::string& datetime, Build&& build) {
    qvmongo::KeptRequest kept;
    kept.ID = qvmongo::ObjectId::New();
    kept.Datetime = datetime;
    const bson_t* document = build(kept);
    EXPECT_NE(document, nullptr);
    if (document != nullptr) Seed("qvrequest_", quarter, *document);
    return kept;
  }
};

}  // namespace jobs_testing
