#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "qvextrafunc/refuse_store_calls.h"
#include "qvtarget/qvaudience_target/audience_target.h"
#include "qvtarget/qvaudience_target/commander.h"
#include "qvtarget/qvaudience_target/segment_files.h"
#include "rule_table.h"
#include "support/eventually.h"
#include "support/store_testing.h"

namespace qvaudience_target {
namespace {

using qvtarget_testing::Evaluate;
using qvtarget_testing::Want;
using testing_support::Eventually;

// A temporary segment folder, removed with the fixture.
class AudienceTest : public ::testing::Test {
 protected:
  static std::filesystem::path NewFolder() {
    return std::filesystem::temp_directory_path() / ("segments-" + std::to_string(getpid()) + "-" +
                                                     ::testing::UnitTest::GetInstance()->current_test_info()->name());
  }

  void SetUp() override {
    std::filesystem::create_directories(folder_);
    Write("12", "viewer-a,x\r\nviewer-b,y\r\n");
    Write("34", "\"viewer,c\",1\nviewer-d,2\n\"viewer-e\",3\n");
    Write("bad", "viewer-f,1\nviewer-g,2,extra\n");
    Write("second", "viewer-h,x\n");
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  void Write(const std::string& id, const std::string& content) {
    std::ofstream(folder_ / ("seg_" + id + ".csv"), std::ios::binary | std::ios::trunc) << content;
  }

  Want Check(std::string_view cookie, const std::string& call) {
    return Evaluate(qvrule::Family::kAudience, call, Commander(cookie, files_));
  }

  std::filesystem::path folder_ = NewFolder();
  SegmentFiles files_{folder_.string(), {.recheck_after = std::chrono::milliseconds(0)}};  // every read checks
  store_testing::LogCapture log_;
};

TEST_F(AudienceTest, Table) {
  struct Case {
    std::string cookie;
    std::string call;
    Want want;
  };
  const std::vector<Case> cases = {
      {"viewer-d", "MAX_checkClient_Segment(12,34,=~)", Want::kTrue},  // in the second of two files
      {"viewer-d", "MAX_checkClient_Segment(12,34,!~)", Want::kFalse},
      {"viewer-b", "MAX_checkClient_Segment(' 12 ',=~)", Want::kTrue},  // CRLF records
      {"viewer,c", "MAX_checkClient_Segment(34,=~)", Want::kTrue},      // a quoted id holding a comma
      {"viewer-e", "MAX_checkClient_Segment(34,=~)", Want::kTrue},
      {"viewer-z", "MAX_checkClient_Segment(12,34,!~)", Want::kTrue},
      {"x", "MAX_checkClient_Segment(12,=~)", Want::kFalse},            // a second field is no id
      {"viewer-h", "MAX_checkClient_Segment(SECOND,=~)", Want::kTrue},  // ids are lower-cased
      {"", "MAX_checkClient_Segment(12,!~)", Want::kFalse},
      {"viewer-a", "MAX_checkClient_Segment(,=~)", Want::kFalse},
      {"viewer-a", "MAX_checkClient_Segment(12,==)", Want::kFalse},
      {"viewer-a", "MAX_checkClient_Segment(12)", Want::kMalformed},
  };
  for (const Case& c : cases) EXPECT_EQ(Check(c.cookie, c.call), c.want) << c.cookie << " " << c.call;
  EXPECT_TRUE(log_.Messages().empty());
}

TEST_F(AudienceTest, UnreadableFilesHoldNoIdsAndFailExclusions) {
  // A record with an extra field voids the whole file, with one log line.
  EXPECT_EQ(Check("viewer-f", "MAX_checkClient_Segment(bad,=~)"), Want::kFalse);
  EXPECT_EQ(
      log_.Messages(),
      (std::vector<std::string>{"Error in reading segment csv file :  record on line 2: wrong number of fields"}));
  EXPECT_EQ(Check("viewer-a", "MAX_checkClient_Segment(12,bad,=~)"), Want::kTrue);
  EXPECT_EQ(Check("viewer-z", "MAX_checkClient_Segment(12,bad,!~)"), Want::kFalse);
  EXPECT_EQ(Check("viewer-z", "MAX_checkClient_Segment(missing,!~)"), Want::kFalse);
  // Ids that are not plain file names name no file, even where one exists.
  std::ofstream(folder_.parent_path() / "seg_.csv") << "viewer-a\n";
  for (const char* id : {"../x", "..", ".", "a\\\\b", "/etc/passwd"}) {
    EXPECT_EQ(Check("viewer-a", std::string("MAX_checkClient_Segment('") + id + "',=~)"), Want::kFalse) << id;
  }
  std::filesystem::remove(folder_.parent_path() / "seg_.csv");
  const std::vector<std::string> lines = log_.Messages();
  ASSERT_EQ(lines.size(), 9u);
  EXPECT_EQ(lines[4], "Error in reading segment csv file :  segment id is not a plain file name: ../x");
}

TEST_F(AudienceTest, FilesAreParsedOnceAndRewritesAreSeen) {
  EXPECT_EQ(Check("viewer-a", "MAX_checkClient_Segment(12,=~)"), Want::kTrue);
  Write("12", "viewer-new\n");  // rewritten in place between two evaluations: seen once parsed anew
  EXPECT_TRUE(Eventually([&] { return Check("viewer-new", "MAX_checkClient_Segment(12,=~)") == Want::kTrue; }));
  EXPECT_EQ(Check("viewer-a", "MAX_checkClient_Segment(12,=~)"), Want::kFalse);

  // A file not kept yet is parsed once, however many readers ask for it at the same time.
  const SegmentFiles files(folder_.string());
  std::vector<std::thread> readers;
  for (int i = 0; i < 16; ++i) {
    readers.emplace_back([&] { EXPECT_TRUE(files.Read("34").ids->Contains("viewer-d")); });
  }
  for (std::thread& reader : readers) reader.join();
  EXPECT_EQ(files.parses(), 1u);

  // With the default recheck interval a rewrite is seen within about a second.
  EXPECT_TRUE(files.Read("12").ids->Contains("viewer-new"));
  Write("12", "viewer-newer\n");
  EXPECT_TRUE(files.Read("12").ids->Contains("viewer-new"));  // not checked again yet
  EXPECT_TRUE(Eventually([&] { return files.Read("12").ids->Contains("viewer-newer"); }));
}

TEST_F(AudienceTest, AThreadThatMayNotWaitNeverReadsAFile) {
  const SegmentFiles files(folder_.string());
  const std::string call = "MAX_checkClient_Segment(12,=~)";
  {
    qvextrafunc::RefuseStoreCalls refusing;
    EXPECT_EQ(Evaluate(qvrule::Family::kAudience, call, Commander("viewer-a", files)), Want::kFalse);
    EXPECT_TRUE(refusing.Refused());
  }
  EXPECT_EQ(files.parses(), 0u);
  EXPECT_TRUE(log_.Messages().empty());  // a refusal is no unreadable file
  EXPECT_EQ(Evaluate(qvrule::Family::kAudience, call, Commander("viewer-a", files)), Want::kTrue);
  qvextrafunc::RefuseStoreCalls refusing;  // kept now: answered where waiting is not allowed
  EXPECT_EQ(Evaluate(qvrule::Family::kAudience, call, Commander("viewer-a", files)), Want::kTrue);
  EXPECT_FALSE(refusing.Refused());
}

TEST_F(AudienceTest, PassKeepsCampaignsOfTheViewersSegments) {
  qvgetad::AdRecords ads(3);
  ads[0].Placement_id = 1;
  ads[0].Compiledlimitation = "MAX_checkClient_Segment(34,=~) and MAX_checkClient_Os(ios,==)";
  ads[1].Placement_id = 2;
  ads[1].Compiledlimitation = "MAX_checkClient_Segment(12,=~)";
  ads[2].Placement_id = 3;
  ads[2].Compiledlimitation = "MAX_checkClient_Segment(12,!~)";
  const auto kept = CheckAudienceCriteria("viewer-d", ads, files_);
  EXPECT_EQ(kept, CheckAudienceCriteria("viewer-d", ads, files_, {.cached_programs = false}));
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(kept[0].Placement_id, 1);
  EXPECT_EQ(kept[1].Placement_id, 3);
}

}  // namespace
}  // namespace qvaudience_target
