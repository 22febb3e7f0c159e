#include "qvextrafunc/parsed_file_cache.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "qvextrafunc/refuse_store_calls.h"
#include "qvextrafunc/whole_file.h"
#include "support/eventually.h"

namespace qvextrafunc {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using testing_support::Eventually;

// Parses a file into its content, its weight its size; each parse can be held until the test lets it go.
struct Parser {
  std::atomic<int> calls{0};
  std::shared_future<void> go = Ready();

  static std::shared_future<void> Ready() {
    std::promise<void> ready;
    ready.set_value();
    return ready.get_future().share();
  }

  ParsedFileCache::Parser Function() {
    return [this](const std::string& path) {
      ++calls;
      go.wait();
      ParsedFile file;
      auto content = std::make_shared<std::string>();
      if (ReadWholeFile(path, *content, file.error)) {
        file.weight = content->size();
        file.value = std::move(content);
      }
      return file;
    };
  }
};

std::string Content(const std::shared_ptr<const ParsedFile>& file) {
  return file && file->value ? *static_cast<const std::string*>(file->value.get()) : "<none>";
}

class ParsedFileCacheTest : public ::testing::Test {
 protected:
  void SetUp() override { fs::create_directories(folder_); }
  void TearDown() override { fs::remove_all(folder_); }

  std::string Write(const std::string& name, const std::string& content) {
    const fs::path path = folder_ / name;
    const fs::path temporary = folder_ / (name + ".new");
    std::ofstream(temporary, std::ios::binary | std::ios::trunc) << content;
    fs::rename(temporary, path);  // replaced whole, as an operator's tools replace a file
    return path.string();
  }

  fs::path folder_ = fs::temp_directory_path() / ("parsed-file-cache-" + std::to_string(getpid()) + "-" +
                                                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
  Parser parser_;
};

TEST_F(ParsedFileCacheTest, ManyReadersOfAFileNotKeptShareOneParse) {
  const std::string path = Write("big", "ids");
  std::promise<void> release;
  parser_.go = release.get_future().share();
  ParsedFileCache cache(parser_.Function(), {}, "test-files");
  std::vector<std::future<std::string>> readers;
  for (int i = 0; i < 16; ++i) {
    readers.push_back(std::async(std::launch::async, [&] { return Content(cache.Get(path)); }));
  }
  ASSERT_TRUE(Eventually([&] { return parser_.calls == 1; }));
  std::this_thread::sleep_for(milliseconds(50));  // the other readers are waiting, not parsing
  EXPECT_EQ(parser_.calls, 1);
  release.set_value();
  for (auto& reader : readers) EXPECT_EQ(reader.get(), "ids");
  EXPECT_EQ(cache.parses(), 1u);
}

TEST_F(ParsedFileCacheTest, AThreadThatMayNotWaitIsRefusedAFileNotKeptAndServedAKeptOne) {
  const std::string path = Write("f", "one");
  ParsedFileCache cache(parser_.Function(), {}, "test-files");
  {
    RefuseStoreCalls refusing;
    EXPECT_EQ(cache.Get(path), nullptr);
    EXPECT_TRUE(refusing.Refused());
  }
  EXPECT_EQ(parser_.calls, 0);  // nothing was read where waiting is not allowed
  EXPECT_EQ(Content(cache.Get(path)), "one");
  RefuseStoreCalls refusing;
  EXPECT_EQ(Content(cache.Get(path)), "one");
  EXPECT_FALSE(refusing.Refused());
}

TEST_F(ParsedFileCacheTest, AChangedFileIsParsedOnceOffTheReadersWhileTheyKeepTheirCopy) {
  const std::string path = Write("f", "old");
  ParsedFileCache cache(parser_.Function(), {.recheck_after = milliseconds(0)}, "test-files");
  ASSERT_EQ(Content(cache.Get(path)), "old");
  std::promise<void> release;
  parser_.go = release.get_future().share();
  Write("f", "new");
  // Readers, one of them on a thread that may not wait, go on with the old copy while the new one is parsed.
  for (int i = 0; i < 100; ++i) {
    RefuseStoreCalls refusing;
    EXPECT_EQ(Content(cache.Get(path)), "old");
    EXPECT_FALSE(refusing.Refused());
  }
  ASSERT_TRUE(Eventually([&] { return parser_.calls == 2; }));
  for (int i = 0; i < 100; ++i) EXPECT_EQ(Content(cache.Get(path)), "old");
  EXPECT_EQ(parser_.calls, 2);  // one parse of the new file, however many readers came meanwhile
  release.set_value();
  EXPECT_TRUE(Eventually([&] { return Content(cache.Get(path)) == "new"; }));
  // Removed: the error is kept in its place; written again: read again.
  fs::remove(path);
  EXPECT_TRUE(Eventually([&] { return cache.Get(path)->error.find("No such file") != std::string::npos; }));
  Write("f", "back");
  EXPECT_TRUE(Eventually([&] { return Content(cache.Get(path)) == "back"; }));
}

TEST_F(ParsedFileCacheTest, KeepsAtMostItsFilesAndWeightAndDropsIdleFiles) {
  ParsedFileCache cache(parser_.Function(), {.max_files = 3, .max_weight = 10, .recheck_after = milliseconds(3600'000)},
                        "test-files");
  const std::string a = Write("a", "aaaa"), b = Write("b", "bbbb"), c = Write("c", "c"), d = Write("d", "d");
  cache.Get(a);
  cache.Get(b);
  EXPECT_EQ(cache.weight(), 8u);
  cache.Get(a);  // b is now the least recently used
  cache.Get(c);
  cache.Get(d);  // four files: b goes
  EXPECT_EQ(cache.files(), 3u);
  EXPECT_EQ(cache.weight(), 6u);
  const int parsed = parser_.calls;
  cache.Get(a);
  cache.Get(c);
  EXPECT_EQ(parser_.calls, parsed);  // still kept
  const std::string big = Write("big", std::string(25, 'x'));
  EXPECT_EQ(Content(cache.Get(big)), std::string(25, 'x'));  // heavier than the bound: kept alone
  EXPECT_EQ(cache.files(), 1u);
  EXPECT_EQ(cache.weight(), 25u);

  ParsedFileCache idle(parser_.Function(), {.idle_after = milliseconds(20)}, "test-files");
  idle.Get(a);
  EXPECT_TRUE(Eventually([&] { return idle.files() == 0 && idle.weight() == 0; }));
}

}  // namespace
}  // namespace qvextrafunc
