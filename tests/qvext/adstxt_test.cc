/*
 * Checks AdsTxtFiles, which looks a named file up in a first folder and then in a second and
 * reports whether it lists a seller, and ListsSeller, which matches the lines of one text. Each
 * test works in a temporary tree named after the process, with folders "first" and "second", and
 * TearDown removes it. The tests cover folder order, which names are accepted, how lines and
 * fields are split, re-reading after a change, and what a thread that may not wait gets back.
 */
#include "qvext/adstxt.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "qvextrafunc/refuse_store_calls.h"
#include "support/eventually.h"

namespace qvext {
namespace {

namespace fs = std::filesystem;
using testing_support::Eventually;

class AdsTxtTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("adstxt-test-" + std::to_string(getpid()));
    fs::create_directories(root_ / "first");
    fs::create_directories(root_ / "second");
  }
  void TearDown() override { fs::remove_all(root_); }

  void Write(const std::string& folder, const std::string& name, const std::string& content) {
    std::ofstream(root_ / folder / name, std::ios::binary) << content;
  }
  AdsTxtFiles Files() const { return AdsTxtFiles((root_ / "first").string(), (root_ / "second").string()); }

  fs::path root_;
};

TEST_F(AdsTxtTest, TheFirstFolderThenTheSecond) {
  Write("first", "both.txt", "x,pub1,1,auth\n");
  Write("second", "both.txt", "x,pub2,1,auth\n");
  Write("second", "second.txt", "x,pub2,1,auth\n");
  const AdsTxtFiles files = Files();
  EXPECT_TRUE(files.ReadAds_txtfile("both.txt", "1", "auth", "pub1"));
  // Once both.txt is found in the first folder, the copy in the second is not consulted, so pub2
  // is not listed even though that copy names it.
  EXPECT_FALSE(files.ReadAds_txtfile("both.txt", "1", "auth", "pub2"));  // found in the first, not read further
  EXPECT_TRUE(files.ReadAds_txtfile("second.txt", "1", "auth", "pub2"));
  EXPECT_FALSE(files.ReadAds_txtfile("neither.txt", "1", "auth", "pub2"));
}

TEST_F(AdsTxtTest, OnlyPlainNamesAreRead) {
  Write("first", "x", "x,pub,1,auth\n");
  fs::create_directories(root_ / "first" / "sub");
  Write("first", "sub/inner", "x,pub,1,auth\n");
  // The first folder here is sub, so "../x" would reach the real file first/x; names with a
  // separator, dot names and the empty name are refused, and only the plain name "inner" is read.
  const AdsTxtFiles files((root_ / "first" / "sub").string(), (root_ / "second").string());
  for (const char* name : {"../x", "/etc/passwd", "..", ".", "", "a\\b", "sub/inner"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(files.ReadAds_txtfile(name, "1", "auth", "pub"));
  }
  EXPECT_TRUE(files.ReadAds_txtfile("inner", "1", "auth", "pub"));
}

TEST_F(AdsTxtTest, LinesAndFields) {
  struct Case {
    std::string content;
    bool listed;
  };
  const std::vector<Case> cases = {
      {"a,pub,1,auth", true},                 // no final line feed
      {"a,pub,1,auth\r\nb,c,d,e\r\n", true},  // CRLF lines
      {"a,pub,1,auth,extra\n", true},
      {"a, pub,1,auth\n", false},  // fields are not trimmed
      {"a,pub,2,auth\n", false},
      {"a,PUB,1,auth\n", false},
      {"a,pub,1\n", false},  // no fourth field: empty, and the authority id is not
      {"", false},
      {"a,other,1,auth\nb,pub,1,auth\n", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content);
    // A line matches only when its second field equals the publisher and its third and fourth
    // fields equal the other two arguments exactly, with no trimming or case folding.
    EXPECT_EQ(ListsSeller(c.content, "1", "auth", "pub"), c.listed);
  }
  EXPECT_TRUE(ListsSeller("a,pub,1\n", "1", "", "pub"));  // an empty authority id matches a missing field
}

TEST_F(AdsTxtTest, AChangedFileIsReadAnew) {
  const AdsTxtFiles files = Files();
  Write("first", "f.txt", "x,pub,1,auth\n");
  EXPECT_TRUE(files.ReadAds_txtfile("f.txt", "1", "auth", "pub"));
  Write("first", "f.txt", "x,other,1,auth\n");
  // A change is not seen at once, so Eventually polls until the new content is read; the removal
  // below is picked up the same way.
  EXPECT_TRUE(Eventually([&] { return !files.ReadAds_txtfile("f.txt", "1", "auth", "pub"); }));
  EXPECT_TRUE(files.ReadAds_txtfile("f.txt", "1", "auth", "other"));
  fs::remove(root_ / "first" / "f.txt");
  EXPECT_TRUE(Eventually([&] { return !files.ReadAds_txtfile("f.txt", "1", "auth", "other"); }));
}

TEST_F(AdsTxtTest, AThreadThatMayNotWaitNeverReadsAFile) {
  const AdsTxtFiles files = Files();
  Write("second", "s.txt", "x,pub,1,auth\n");
  {
    // While refusing is alive, a lookup that has no answer kept yet returns false instead of
    // reading, and records that it refused.
    qvextrafunc::RefuseStoreCalls refusing;
    EXPECT_FALSE(files.ReadAds_txtfile("s.txt", "1", "auth", "pub"));
    EXPECT_TRUE(refusing.Refused());
  }
  EXPECT_TRUE(files.ReadAds_txtfile("s.txt", "1", "auth", "pub"));  // both folders' answers are kept now
  qvextrafunc::RefuseStoreCalls refusing;
  // With answers now kept for both folders, the lookup is answered without any store call, so
  // nothing is refused.
  EXPECT_TRUE(files.ReadAds_txtfile("s.txt", "1", "auth", "pub"));
  EXPECT_FALSE(refusing.Refused());
}

}  // namespace
}  // namespace qvext
