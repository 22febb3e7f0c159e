// The log's writer thread: lines of many threads come out whole and in each thread's order, a batch goes out
// when it is large enough or has waited its delay, and Stop writes everything still waiting.
#include "qvlogger/line_writer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

class LineWriterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = std::filesystem::temp_directory_path() /
            ("line-writer-" + std::to_string(getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".log");
    fd_ = open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0600);
    ASSERT_GE(fd_, 0);
  }
  void TearDown() override {
    close(fd_);
    std::filesystem::remove(path_);
  }

  std::string Text() const {
    std::ifstream in(path_);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
  }

  // What a pipe holds once its writing end is closed (a small amount); closes both ends.
  static std::string Drain(int (&ends)[2]) {
    close(ends[1]);
    std::string piped(64, '\0');
    piped.resize(static_cast<size_t>(read(ends[0], piped.data(), piped.size())));
    close(ends[0]);
    return piped;
  }

  // Waits (up to ten seconds) until the file holds `bytes` bytes.
  bool WaitForSize(size_t bytes) const {
    for (int i = 0; i < 2000; ++i) {
      if (Text().size() >= bytes) return true;
      std::this_thread::sleep_for(5ms);
    }
    return false;
  }

  std::filesystem::path path_;
  int fd_ = -1;
};

// Runs of lines for two files, interleaved, reach each file in order; a batch cleared and filled again (as the
// writer reuses it) holds only its new lines.
TEST_F(LineWriterTest, PendingRunsKeepEachFilesOrderAcrossReuse) {
  int other[2];
  ASSERT_EQ(pipe(other), 0);
  qvlogger::PendingLines lines;
  lines.Append(fd_, "a1\n");
  lines.Append(other[1], "b1\n");
  lines.Append(other[1], "b2\n");
  lines.Append(fd_, "a2\n");
  EXPECT_EQ(lines.size(), 12u);
  lines.WriteOut();
  lines.clear();
  EXPECT_TRUE(lines.empty());
  lines.Append(other[1], "b3\n");
  lines.Append(fd_, "a3\n");
  lines.WriteOut();
  const std::string piped = Drain(other);
  EXPECT_EQ(Text(), "a1\na2\na3\n");
  EXPECT_EQ(piped, "b1\nb2\nb3\n");
}

// Two descriptors of one file (standard output and standard error sent to one place): their lines reach it in
// the order they came, across the two, beside a file of its own written in one go.
TEST_F(LineWriterTest, DescriptorsOfOneFileKeepTheirLinesInOrder) {
  const int same = dup(fd_);
  ASSERT_GE(same, 0);
  int other[2];
  ASSERT_EQ(pipe(other), 0);
  qvlogger::PendingLines lines;
  lines.Append(fd_, "a1\n");
  lines.Append(other[1], "b1\n");
  lines.Append(same, "s1\n");
  lines.Append(fd_, "a2\n");
  lines.Append(other[1], "b2\n");
  lines.Append(same, "s2\n");
  lines.WriteOut();
  close(same);
  const std::string piped = Drain(other);
  EXPECT_EQ(Text(), "a1\ns1\na2\ns2\n");
  EXPECT_EQ(piped, "b1\nb2\n");
}

// Eight threads write 500 lines each; after Stop every line is there once, whole, and each thread's lines stand
// in the order that thread wrote them.
TEST_F(LineWriterTest, EveryLineWholeInItsThreadsOrderAfterStop) {
  qvlogger::LineWriter writer({.flush_at = 4096, .max_delay = std::chrono::hours(1)});
  constexpr int kThreads = 8, kLines = 500;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kLines; ++i) {
        writer.Write(fd_, "thread " + std::to_string(t) + " line " + std::to_string(i) + " " +
                              std::string(static_cast<size_t>(i % 50), 'x') + "\n");
      }
    });
  }
  for (auto& t : threads) t.join();
  writer.Stop();

  std::vector<int> next(kThreads, 0);
  std::istringstream in(Text());
  int lines = 0;
  for (std::string line; std::getline(in, line); ++lines) {
    int t = -1, i = -1;
    ASSERT_EQ(std::sscanf(line.c_str(), "thread %d line %d", &t, &i), 2) << line;
    ASSERT_TRUE(t >= 0 && t < kThreads) << line;
    EXPECT_EQ(i, next[static_cast<size_t>(t)]) << "out of order: " << line;
    EXPECT_EQ(line.size() - line.find_last_not_of('x') - 1, static_cast<size_t>(i % 50)) << "cut: " << line;
    next[static_cast<size_t>(t)] = i + 1;
  }
  EXPECT_EQ(lines, kThreads * kLines);
}

// With an endless delay a batch goes out once it reaches its size; with a short delay a single line goes out
// by itself; neither needs Stop.
TEST_F(LineWriterTest, BatchGoesOutBySizeOrByDelay) {
  {
    qvlogger::LineWriter by_size({.flush_at = 100, .max_delay = std::chrono::hours(1)});
    by_size.Write(fd_, std::string(59, 'a') + "\n");
    by_size.Write(fd_, std::string(59, 'b') + "\n");
    EXPECT_TRUE(WaitForSize(120)) << Text();
    by_size.Stop();
  }
  {
    qvlogger::LineWriter by_delay({.flush_at = 1 << 20, .max_delay = 1ms});
    by_delay.Write(fd_, "one line\n");
    EXPECT_TRUE(WaitForSize(129)) << Text();
    by_delay.Stop();
  }
}

// Lines written after Stop go out at once, after everything written before it.
TEST_F(LineWriterTest, AfterStopLinesAreWrittenAtOnceInOrder) {
  qvlogger::LineWriter writer({.flush_at = 1 << 20, .max_delay = std::chrono::hours(1)});
  writer.Write(fd_, "before\n");
  writer.Stop();
  writer.Stop();  // a second Stop changes nothing
  writer.Write(fd_, "after\n");
  EXPECT_EQ(Text(), "before\nafter\n");
}

// A full writer makes its callers wait instead of dropping or reordering lines.
TEST_F(LineWriterTest, FullWriterMakesCallersWaitAndLosesNothing) {
  qvlogger::LineWriter writer({.flush_at = 1 << 20, .max_delay = 1ms, .max_pending = 16});
  std::string expected;
  for (int i = 0; i < 200; ++i) {
    std::string line = "line " + std::to_string(i) + "\n";
    writer.Write(fd_, line);
    expected += line;
  }
  writer.Stop();
  EXPECT_EQ(Text(), expected);
}

}  // namespace
