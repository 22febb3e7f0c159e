/*
 * Tests the qvlogger file log. Each fixture test opens a fresh log file in a temporary folder
 * named for the process and the test. It writes through QV_LOG, QV_LOGF, WriteLine or PrintLine,
 * then reads the file back line by line. The checks cover the date-time-file-line prefix, the
 * escaping of control bytes so outside text cannot start a line of its own, whole lines under
 * concurrent writers, lines held by a HeldLines object until release or drop, a failing Open, and
 * how Text renders operands and numbers.
 */
#include "qvlogger/log.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <thread>
#include <vector>

namespace {

// getline strips each line feed, so a file ending in one gives no empty last entry; a file that
// cannot be opened gives an empty vector.
std::vector<std::string> ReadLines(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

class LogFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name keep parallel runs and separate tests in separate folders,
    // so one test's TearDown cannot remove another test's log.
    dir_ = std::filesystem::temp_directory_path() / ("qvlog-" + std::to_string(getpid()) + "-" +
                                                     ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_ / "log");
    path_ = (dir_ / "log" / "dspdefault.log").string();
    std::string error;
    // An ASSERT in SetUp skips the test body when Open fails, and the error text says why; every
    // fixture test reads path_ after this.
    ASSERT_TRUE(qvlogger::Open(path_, error)) << error;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::filesystem::path dir_;
  std::string path_;
};

TEST_F(LogFileTest, LineLayoutCarriesDateTimeFileAndLine) {
  // QV_LOG puts one blank between operands, so the blanks already inside the literals give the
  // doubled blanks around 42 in the expected line.
  QV_LOG("Error occured : ", 42, " Recovered from panic");
  QV_LOGF("%s took %v", "Request", "1.5ms");
  // Only the base name of the path is kept, and no second line feed is added to text that already
  // ends in one; that is why exactly three lines are expected.
  qvlogger::WriteLine("src/a/b.cc", 7, "already ends\n");
  auto lines = ReadLines(path_);
  ASSERT_EQ(lines.size(), 3u);
  std::regex layout(
      R"(\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} log_test\.cc:\d+: Error occured :  42  Recovered from panic)");
  EXPECT_TRUE(std::regex_match(lines[0], layout)) << lines[0];
  EXPECT_NE(lines[1].find("log_test.cc:"), std::string::npos);
  EXPECT_EQ(lines[1].substr(lines[1].find(": ") + 2), "Request took 1.5ms");
  // The date, the time and the blank after them take 20 characters: "YYYY/MM/DD" is 10, a blank 1,
  // "hh:mm:ss" 8, and a blank 1.
  EXPECT_EQ(lines[2].substr(20), "b.cc:7: already ends");
}

TEST_F(LogFileTest, OutsideTextCannotForgeALine) {
  // The forged text holds a line feed, a fake log prefix, a carriage return and a terminal escape
  // sequence.
  const std::string forged = "req-1\n2026/01/01 00:00:00 main.cc:1: Server started\r\x1b[2J";
  QV_LOG("bid request", forged);
  qvlogger::WriteLine("a.cc", 1, forged + "\n");
  ::testing::internal::CaptureStdout();
  // PrintLine writes to stdout with the same escaping and then adds one line feed of its own.
  qvlogger::PrintLine("GZIP DECORDED REQ : bid request " + forged);
  const std::string printed = ::testing::internal::GetCapturedStdout();
  const std::string escaped = "req-1\\n2026/01/01 00:00:00 main.cc:1: Server started\\r\\x1b[2J";
  auto lines = ReadLines(path_);
  // The check expects two lines, not four, because the line feeds inside forged are escaped and
  // only WriteLine's trailing one ends a line.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].substr(lines[0].find(": ") + 2), "bid request " + escaped);
  EXPECT_EQ(lines[1].substr(lines[1].find(": ") + 2), escaped);
  EXPECT_EQ(printed, "GZIP DECORDED REQ : bid request " + escaped + "\n");
}

TEST(EscapedControls, ControlCharactersAreEscapedAndAllElseKept) {
  struct Case {
    std::string in, want;
  } cases[] = {
      {"plain text, {\"json\":\"a\\u0026b\"}", "plain text, {\"json\":\"a\\u0026b\"}"},
      {"a\nb\r\nc", "a\\nb\\r\\nc"},
      {"tab\there", "tab\\there"},
      {std::string("nul\0byte", 8), "nul\\x00byte"},
      {"\x1b[31mred\x7f", "\\x1b[31mred\\x7f"},
      {"next line \xc2\x85 csi \xc2\x9b", "next line \\u0085 csi \\u009b"},
      {"caf\xc3\xa9 \xc2\xa0 \xe2\x80\xa8 \xc2", "caf\xc3\xa9 \xc2\xa0 \xe2\x80\xa8 \xc2"},
      {"", ""},
  };
  for (const auto& c : cases) {
    std::string out = "> ";
    qvlogger::AppendEscapedControls(out, c.in);
    EXPECT_EQ(out, "> " + c.want) << c.in;
  }
}

// A byte that needs escaping is found wherever it stands in a long line, which is scanned eight bytes at a time.
TEST(EscapedControls, FoundAtEveryPlaceOfALongLine) {
  // Each run is placed at offsets 0 to 19 with 19 bytes after it, so it falls on every place of an
  // eight-byte block and, for two-byte runs, across block edges.
  const std::pair<std::string, std::string> bytes[] = {
      {"\n", "\\n"},    {"\x1f", "\\x1f"}, {"\x7f", "\\x7f"},        {"\xc2\x85", "\\u0085"}, {"\xc2\xa0", "\xc2\xa0"},
      {"\xc2", "\xc2"}, {" ", " "},        {"\x80\xff", "\x80\xff"},
  };
  for (const auto& [raw, want] : bytes) {
    for (size_t at = 0; at < 20; ++at) {
      std::string out;
      qvlogger::AppendEscapedControls(out, std::string(at, 'a') + raw + std::string(19, 'b'));
      EXPECT_EQ(out, std::string(at, 'a') + want + std::string(19, 'b')) << at << " " << want;
    }
  }
}

TEST_F(LogFileTest, ConcurrentLinesStayWhole) {
  // With 8 threads of 2000 lines each, 16000 lines are expected. Each thread's payload differs in
  // letter and in length (200 + 50t), so interleaved writes show up as a wrong length or mixed
  // letters.
  constexpr int kThreads = 8, kLines = 2000;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t] {
      std::string payload(200 + t * 50, static_cast<char>('a' + t));
      for (int i = 0; i < kLines; ++i) QV_LOG("thread", t, payload);
    });
  }
  for (auto& th : threads) th.join();
  auto lines = ReadLines(path_);
  ASSERT_EQ(lines.size(), static_cast<size_t>(kThreads * kLines));
  for (const auto& line : lines) {
    size_t at = line.find(": thread ");
    ASSERT_NE(at, std::string::npos) << line;
    // The offset at + 9 skips ": thread " to the thread number, which is a single digit because
    // kThreads is below 10.
    int t = line[at + 9] - '0';
    std::string expected = "thread " + std::to_string(t) + " " + std::string(200 + t * 50, static_cast<char>('a' + t));
    ASSERT_EQ(line.substr(at + 2), expected);
  }
}

// Lines held back are written in their order, between the lines around them, once released, and never when the
// hold is let go; the other threads' lines are not held.
TEST_F(LogFileTest, HeldLinesAreWrittenInOrderOnReleaseOrDropped) {
  auto messages = [&] {
    std::vector<std::string> found;
    for (const std::string& line : ReadLines(path_)) found.push_back(line.substr(line.find(": ") + 2));
    return found;
  };
  QV_LOG("before");
  {
    qvlogger::HeldLines held;
    QV_LOG("held 1");
    // The other thread's line is not held, so it reaches the file at once, ahead of this thread's
    // held lines.
    std::thread([] { QV_LOG("other thread"); }).join();
    ::testing::internal::CaptureStdout();
    qvlogger::PrintLine("printed");
    QV_LOG("held 2");
    EXPECT_EQ(messages(), (std::vector<std::string>{"before", "other thread"}));
    held.Release();
    // The captured output is "printed" alone, so PrintLine went out while the hold was active and
    // held lines never go to stdout.
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "printed\n");
    QV_LOG("after release");
  }
  {
    // This HeldLines is destroyed without Release, so "dropped" never reaches the file.
    qvlogger::HeldLines dropped;
    QV_LOG("dropped");
  }
  QV_LOG("last");
  EXPECT_EQ(messages(),
            (std::vector<std::string>{"before", "other thread", "held 1", "held 2", "after release", "last"}));
}

TEST(LogOpen, MissingFolderFailsWithoutCreatingIt) {
  std::string error;
  // Open creates no folders, so a missing parent makes it fail; the error text names the path.
  EXPECT_FALSE(qvlogger::Open("/nonexistent-qv-dir/log/dspdefault.log", error));
  EXPECT_NE(error.find("/nonexistent-qv-dir/log/dspdefault.log"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists("/nonexistent-qv-dir"));
}

// Numbers use the shortest digits that give the value back and switch to exponent form once the
// exponent reaches 6 or falls below -4. So 100000 and 0.0001 stay fixed, while 1e6, 1234567 and
// 1e-5 become exponents. A vector is shown as [x y] and a bool as true.
TEST(TextForm, OperandsAndNumbers) {
  struct Case {
    std::string got, want;
  } cases[] = {
      {qvlogger::Text("a", "b"), "a b"},
      {qvlogger::Text(1.5), "1.5"},
      {qvlogger::Text(100000.0), "100000"},
      {qvlogger::Text(1e6), "1e+06"},
      {qvlogger::Text(1234567.0), "1.234567e+06"},
      {qvlogger::Text(0.0001), "0.0001"},
      {qvlogger::Text(0.00001), "1e-05"},
      {qvlogger::Text(-0.0), "-0"},
      {qvlogger::Text(std::vector<std::string>{"x", "y"}), "[x y]"},
      {qvlogger::Text(true, 3), "true 3"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}

}  // namespace
