// The demo data: db/demo.sql (the demo exchange and its campaigns) loaded into the MariaDB of scripts/services.sh,
// and the sample bid requests of db/samples.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "settings/settings.h"
#include "support/server_process.h"
#include "support/store_testing.h"

namespace testsupport {

inline CommandResult LoadDemoData() {
  return RunCommand({"sh", "-c",
                     "MYSQL_PWD=\"$QV_MYSQL_PASSWORD\" mariadb --no-defaults -h 127.0.0.1 -P \"$QV_MYSQL_PORT\" -u "
                     "\"$QV_MYSQL_USER\" \"$QV_MYSQL_DATABASE\" < " QV_SOURCE_DIR "/db/demo.sql"});
}

// The text of db/samples/`name`.
inline std::string ReadSample(const char* name) {
  std::ifstream in(std::string(QV_SOURCE_DIR "/db/samples/") + name);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// `text` with its first `from` replaced by `to`; a test failure when `from` is not there.
inline std::string With(std::string text, const std::string& from, const std::string& to) {
  const size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// A test against the built server with the demo data loaded into the local stores; skipped without the stores.
class DemoServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    settings::Settings config;
    std::string why;
    if (!store_testing::LoadStoreSettings(config, why)) GTEST_SKIP() << why;
    auto load = LoadDemoData();
    ASSERT_EQ(load.exit_status, 0) << load.err;
    ASSERT_TRUE(server_.Start()) << server_.stderr_text();
  }

  ServerProcess server_;
};

}  // namespace testsupport
