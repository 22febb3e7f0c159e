// Two bidder instances running the 15-minute job over the same stores at the same moment write each bucket
// once (local time UTC).
#include <spawn.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "server/jobs/rollup_fixture.h"

extern char** environ;

namespace jobs {
namespace {

using jobs_testing::LocalInstant;
using jobs_testing::Request25;
using jobs_testing::Wall;

// Sets TZ to UTC during static initialisation, before any test runs, so LocalInstant reads the
// calendar fields as UTC and both spawned instances inherit TZ=UTC through environ.
const bool kZone = [] {
  setenv("TZ", "UTC", 1);
  tzset();
  return true;
}();

class TwoInstancesTest : public jobs_testing::RollUpStoreTest {};

TEST_F(TwoInstancesTest, EachBucketIsWrittenOnce) {
  const WallTime quarter = Wall(2021, 8, 10, 9, 30);
  const auto run = LocalInstant(2021, 8, 10, 10, 40);
  // Clears the request and response collections of every quarter hour the run looks at, so only
  // the records seeded below are in them.
  DropCollections(run);
  const qvmongo::KeptRequest request = SeedRequest(quarter, Request25(), "2021-08-10 09:35:00");
  SeedResponse<qvmongo::SerializeResponseData25>(quarter, request, 11, "2021-08-10 09:35:01");

  // Starts two instances without waiting between them, so both roll up the same quarters over the
  // same stores at the same moment.
  const std::string program = QV_BINARY_DIR "/tests/server/jobs/rollup_once";
  const std::string when = std::to_string(std::chrono::system_clock::to_time_t(run));
  std::vector<pid_t> instances;
  for (int i = 0; i < 2; ++i) {
    char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(when.c_str()), nullptr};
    pid_t pid = -1;
    // Passing environ gives each child the store settings and the TZ set above.
    ASSERT_EQ(posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ), 0);
    instances.push_back(pid);
  }
  for (pid_t pid : instances) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }

  // Exactly two rows are expected: ad 0 with the one request and ad 11 with the one response, both
  // in the 09:30 bucket.
  EXPECT_EQ(Texts("SELECT datatime, ad_id, request_count, response_count FROM rv_qorv_data_bkt_migration "
                  "ORDER BY ad_id"),
            (std::vector<std::string>{"2021-08-10 09:30:00|0|1|0", "2021-08-10 09:30:00|11|0|1"}));
  // 96 rows with 96 distinct quarter hours means each of a day's 96 quarter hours is recorded
  // once.
  EXPECT_EQ(Texts("SELECT COUNT(*), COUNT(DISTINCT quarter_hour) FROM rv_qorv_rollup_ledger"),
            std::vector<std::string>{"96|96"});
}

}  // namespace
}  // namespace jobs
