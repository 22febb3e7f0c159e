// The country conversion against the MariaDB and Redis of scripts/services.sh. Each test owns its codes.
#include "qvtables/country_codes.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "qvdb/qvdb.h"
#include "qvredis/redis_client.h"
#include "support/mysql_test_env.h"
#include "support/store_testing.h"

namespace qvtables {
namespace {

class CountryCodesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    if (!store_testing::LoadStoreSettings(settings_, why) || !qvdb_testing::InitializeFromEnvironment(why)) {
      GTEST_SKIP() << why;
    }
    cache_ = &qvredis::Initialize(settings_.redis);
    StoredCountryCodes::ForgetLocalAnswers();
  }

  // A code with no table row and no cache entry.
  void Fresh(const std::string& alpha3) {
    ASSERT_FALSE(qvdb::DbQuery("DELETE FROM rv_qv_country WHERE iso_countycode_alpha3 = ?", alpha3).err);
    ASSERT_FALSE(cache_->Set("country:" + alpha3, "{}", std::chrono::milliseconds(1)));
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  void AddRow(const std::string& alpha3, const std::string& code) {
    ASSERT_FALSE(
        qvdb::DbQuery("INSERT INTO rv_qv_country (country_code, iso_countycode_alpha3) VALUES (?, ?)", code, alpha3)
            .err);
  }
  size_t Misses() const {
    size_t misses = 0;
    for (const std::string& line : log_.Messages()) misses += line.rfind("Key : ", 0) == 0 ? 1 : 0;
    return misses;
  }

  settings::Settings settings_;
  qvredis::RedisClient* cache_ = nullptr;
  store_testing::LogCapture log_;
};

TEST_F(CountryCodesTest, OneQueryThenCacheHits) {
  Fresh("qa1");
  AddRow("qa1", "QA");
  StoredCountryCodes codes(*cache_);
  EXPECT_EQ(codes.Convert("qa1", CodeOrigin::kRequest), "QA");
  ASSERT_EQ(Misses(), 1u);
  EXPECT_EQ(log_.Messages()[0].rfind("Key :  qa1  expired or error in getting redis key: ", 0), 0u);

  // Row and Redis entry gone: the process still answers from its own cache, asking neither.
  Fresh("qa1");
  EXPECT_EQ(codes.Convert("qa1", CodeOrigin::kListed), "QA");
  EXPECT_EQ(Misses(), 1u);
  // Without it, the table's definite "no row" is read once and then served by Redis.
  StoredCountryCodes::ForgetLocalAnswers();
  EXPECT_EQ(codes.Convert("qa1", CodeOrigin::kListed), "");
  EXPECT_EQ(Misses(), 2u);
  StoredCountryCodes::ForgetLocalAnswers();
  AddRow("qa1", "QA");
  EXPECT_EQ(codes.Convert("qa1", CodeOrigin::kListed), "");
  EXPECT_EQ(Misses(), 2u);
}

TEST_F(CountryCodesTest, AFailedQueryIsNotCached) {
  Fresh("qa2");
  settings::MysqlSettings nowhere = settings_.mysql;
  nowhere.port = static_cast<uint16_t>(store_testing::ClosedPort());
  qvdb::Initialize(nowhere);
  StoredCountryCodes codes(*cache_);
  EXPECT_EQ(codes.Convert("qa2", CodeOrigin::kRequest), "");
  qvdb::Initialize(settings_.mysql);
  AddRow("qa2", "Q2");
  EXPECT_EQ(codes.Convert("qa2", CodeOrigin::kRequest), "Q2");
  EXPECT_EQ(Misses(), 2u);
}

TEST_F(CountryCodesTest, TheKeyHasItsOwnPrefix) {
  Fresh("qa3");
  AddRow("qa3", "Q3");
  // A cookie id or any other key spelled like the code is not read as a conversion.
  ASSERT_FALSE(cache_->Set("qa3", R"({"Country_code":"XX"})", std::chrono::seconds(60)));
  StoredCountryCodes codes(*cache_);
  EXPECT_EQ(codes.Convert("qa3", CodeOrigin::kRequest), "Q3");
}

}  // namespace
}  // namespace qvtables
