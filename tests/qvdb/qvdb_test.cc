// Runs against the MariaDB of scripts/services.sh (label "integration").
#include "qvdb/qvdb.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "qvdb/connection.h"
#include "support/mysql_test_env.h"

namespace {

using qvdb::Error;

// Appends the process id so that test processes sharing one server create distinct procedures and
// tables; in process 4321, "qv_test_prepared" becomes "qv_test_prepared_4321".
std::string Unique(const std::string& stem) { return stem + "_" + std::to_string(getpid()); }

// Each test starts with qvdb initialized from the QV_MYSQL_* environment and with a log file of
// its own in log_, so it can check what was logged.
class DbTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    // Skipping here, in SetUp, keeps the test body from running against a qvdb that was never
    // initialized when no store was started.
    if (!qvdb_testing::InitializeFromEnvironment(why)) GTEST_SKIP() << why;
  }

  // Counts the connections the whole server holds, from every client and not only from this
  // process.
  static int64_t ServerConnections() {
    int64_t count = -1;
    // SHOW STATUS returns a name column and a value column; Skip{} discards the name so that only
    // the number lands in count.
    Error err = qvdb::DbQueryRow("SHOW STATUS LIKE 'Threads_connected'").Scan(qvdb::Skip{}, count);
    EXPECT_FALSE(err) << err.text();
    return count;
  }

  // As a member it is built with the fixture before SetUp runs, so each test reads only the lines
  // logged during its own run.
  qvdb_testing::LogCapture log_;
};

// Every statement once as plain text and once as a prepared statement with a bound argument: the two travel
// different protocols and convert their values in different places.
qvdb::Row SelectRow(const std::string& select_list, bool prepared) {
  // The prepared form binds 1 against "? = 1" and the text form compares two literals, so both
  // return exactly one row and differ only in protocol.
  return prepared ? qvdb::DbQueryRow("SELECT " + select_list + " FROM DUAL WHERE ? = 1", 1)
                  : qvdb::DbQueryRow("SELECT " + select_list + " FROM DUAL WHERE 1 = 1");
}

class BothProtocols : public DbTest, public ::testing::WithParamInterface<bool> {};
// false runs the text protocol and true the prepared one; the lambda names the instances Text and
// Prepared in the test output.
INSTANTIATE_TEST_SUITE_P(Db, BothProtocols, ::testing::Values(false, true),
                         [](const auto& param_info) { return param_info.param ? "Prepared" : "Text"; });

TEST_P(BothProtocols, ColumnValuesConvertToTheirDestinations) {
  std::string datetime, time, decimal_text, utf8;
  double decimal = 0, real = 0;
  int64_t negative = 0;
  uint64_t big = 0;
  // The same DECIMAL(10,2) column is read twice: into a string it keeps its scale as "12.50", and
  // into a double it becomes 12.5.
  Error err = SelectRow(
                  "CAST('2021-03-09 07:00:00' AS DATETIME), CAST('07:05:09' AS TIME), CAST(12.5 AS DECIMAL(10,2)), "
                  "CAST(12.5 AS DECIMAL(10,2)), 2.5e0, -42, CAST(18446744073709551615 AS UNSIGNED), 'ünï'",
                  GetParam())
                  .Scan(datetime, time, decimal_text, decimal, real, negative, big, utf8);
  ASSERT_FALSE(err) << err.text();
  EXPECT_EQ(datetime, "2021-03-09 07:00:00");
  EXPECT_EQ(time, "07:05:09");
  EXPECT_EQ(decimal_text, "12.50");
  EXPECT_EQ(decimal, 12.5);
  EXPECT_EQ(real, 2.5);
  EXPECT_EQ(negative, -42);
  // The unsigned cast yields the largest 64-bit value, which both protocols must deliver intact
  // into a uint64_t.
  EXPECT_EQ(big, std::numeric_limits<uint64_t>::max());
  EXPECT_EQ(utf8, "ünï");
}

TEST_P(BothProtocols, NullInTheMiddleOfARowFillsTheOtherColumns) {
  // Every destination starts with a non-zero value or a valid flag, so each check shows that the
  // NULL overwrote it: plain types become 0 or "", and nullable types become invalid with a
  // cleared value.
  int64_t first = 9, null_int = 9;
  std::string null_text = "old", after = "old";
  qvdb::NullString null_string{"old", true};
  qvdb::NullInt64 null_int64{4, true}, last{0, false};
  Error err = SelectRow("1, NULL, NULL, 'after', NULL, NULL, 8", GetParam())
                  .Scan(first, null_int, null_text, after, null_string, null_int64, last);
  ASSERT_FALSE(err) << err.text();
  EXPECT_EQ(first, 1);
  EXPECT_EQ(null_int, 0);
  EXPECT_EQ(null_text, "");
  EXPECT_EQ(after, "after");
  EXPECT_EQ(null_string, (qvdb::NullString{"", false}));
  EXPECT_EQ(null_int64, (qvdb::NullInt64{0, false}));
  // The column after the NULLs is still read, and a NullInt64 that started invalid becomes {8,
  // true}.
  EXPECT_EQ(last, (qvdb::NullInt64{8, true}));
}

// With no row, Scan reports the no-rows error, writes no destination, and the outcome is not
// logged as a failure.
TEST_P(BothProtocols, QueryRowWithoutRowsKeepsTheDestinations) {
  int64_t number = 7;
  std::string text = "keep";
  Error err = GetParam() ? qvdb::DbQueryRow("SELECT 1, 'x' FROM DUAL WHERE ? = 2", 1).Scan(number, text)
                         : qvdb::DbQueryRow("SELECT 1, 'x' FROM DUAL WHERE 1 = 2").Scan(number, text);
  EXPECT_TRUE(err.IsNoRows());
  EXPECT_EQ(err.text(), "no rows");
  EXPECT_EQ(number, 7);
  EXPECT_EQ(text, "keep");
  EXPECT_TRUE(log_.Messages().empty());
}

TEST_P(BothProtocols, ScanStopsAtTheFirstValueThatDoesNotFit) {
  int64_t a = 7, b = 8, c = 9;
  // 'abc' cannot become an int64_t, so the error names column 1, "b"; a was filled before it, and
  // c, after it, is never reached.
  Error err = SelectRow("1 AS a, 'abc' AS b, 3 AS c", GetParam()).Scan(a, b, c);
  ASSERT_TRUE(err);
  EXPECT_NE(err.text().find("column index 1, name \"b\""), std::string::npos) << err.text();
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 8);
  EXPECT_EQ(c, 9);
}

// The procedure yields two result sets; DbQuery returns only the first, rows 5 and 5 × 10 = 50,
// under both protocols, and the trailing 'second' set never shows up.
TEST_F(DbTest, ProcedureCallReturnsItsFirstResultSet) {
  const std::string procedure = Unique("qv_test_two_sets");
  ASSERT_FALSE(qvdb::DbQuery("CREATE OR REPLACE PROCEDURE " + procedure +
                             "(IN n INT) BEGIN SELECT n AS a UNION ALL SELECT n * 10; SELECT 'second' AS b; END")
                   .err);
  for (bool prepared : {false, true}) {
    auto [rows, err] =
        prepared ? qvdb::DbQuery("CALL " + procedure + "(?)", 5) : qvdb::DbQuery("CALL " + procedure + "(5)");
    ASSERT_FALSE(err) << err.text();
    std::vector<int64_t> values;
    // Next advances, Scan fills value, and only then does the increment append it, so each row is
    // pushed once after a successful scan.
    for (int64_t value = 0; rows.Next(); values.push_back(value)) ASSERT_FALSE(rows.Scan(value));
    EXPECT_FALSE(rows.Err()) << rows.Err().text();
    EXPECT_EQ(values, (std::vector<int64_t>{5, 50})) << (prepared ? "prepared" : "text");
  }
  EXPECT_FALSE(qvdb::DbQuery("DROP PROCEDURE " + procedure).err);
}

// Eight threads each run 63 rounds of one procedure call and one query and drop every result
// unread; the checks afterwards catch a connection that was leaked or handed out again mid-result.
TEST_F(DbTest, UnreadResultsLeaveNoConnectionsBehind) {
  const std::string procedure = Unique("qv_test_unread");
  ASSERT_FALSE(qvdb::DbQuery("CREATE OR REPLACE PROCEDURE " + procedure +
                             "(IN n INT) BEGIN SELECT n AS a UNION ALL SELECT n; SELECT 'trailing'; END")
                   .err);
  constexpr int kThreads = 8, kRounds = 63;  // 504 calls and 504 queries, half of each prepared
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kRounds; ++i) {
        // Adding t offsets the threads, so in every round half of them take the prepared path and
        // half the text one.
        bool prepared = (i + t) % 2 == 0;
        // Each result is dropped without reading a row.
        if (prepared ? qvdb::DbQuery("CALL " + procedure + "(?)", i).err
                     : qvdb::DbQuery("CALL " + procedure + "(" + std::to_string(i) + ")").err) {
          // failures is atomic because all eight threads increment it at the same time.
          ++failures;
        }
        if (prepared ? qvdb::DbQuery("SELECT ? UNION ALL SELECT 2", i).err
                     : qvdb::DbQuery("SELECT 1 UNION ALL SELECT 2").err) {
          ++failures;
        }
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);
  // A leak would hold ~1000 connections (and hit the server's limit long before). This process needs at most one
  // per thread; the margin is for test processes running beside this one.
  EXPECT_LE(ServerConnections(), kThreads + 40);
  // Still in sync: a connection that went back mid-result would fail its next command.
  for (int i = 0; i < kThreads * 2; ++i) {
    int64_t value = 0;
    // Sixteen calls, twice the thread count, each checking that the value bound comes back as the
    // value read.
    Error err = qvdb::DbQueryRow("SELECT ?", i).Scan(value);
    EXPECT_FALSE(err) << err.text();
    EXPECT_EQ(value, i);
  }
  EXPECT_FALSE(qvdb::DbQuery("DROP PROCEDURE " + procedure).err);
  // The streamed front() is evaluated only when the expectation fails, that is, only when the list
  // is not empty.
  EXPECT_TRUE(log_.Messages().empty()) << log_.Messages().front();
}

// One caller keeps the same connection, but setting a user variable makes it reset before its next
// use, so @qv_mark reads back as NULL.
TEST_F(DbTest, ConnectionIsReusedWithAFreshSession) {
  int64_t first = 0, second = 0;
  ASSERT_FALSE(qvdb::DbQueryRow("SELECT CONNECTION_ID()").Scan(first));
  ASSERT_FALSE(qvdb::DbQuery("SET @qv_mark = 1").err);
  // mark starts as {5, true} so that a value left unread or carried over from the session would
  // keep Valid set.
  qvdb::NullInt64 mark{5, true};
  ASSERT_FALSE(qvdb::DbQueryRow("SELECT CONNECTION_ID(), @qv_mark").Scan(second, mark));
  EXPECT_EQ(second, first) << "one caller at a time keeps using one connection";
  EXPECT_FALSE(mark.Valid) << "the session variable of the previous call survived";
}

// Statements prepared on this caller's connection so far, read with a statement that changes nothing, so that
// reading the counter neither resets the connection nor prepares anew after its first use.
int64_t PreparedSoFar() {
  int64_t count = -1;
  Error err = qvdb::DbQueryRow("SELECT VARIABLE_VALUE FROM information_schema.SESSION_STATUS WHERE VARIABLE_NAME = ?",
                               "COM_STMT_PREPARE")
                  .Scan(count);
  EXPECT_FALSE(err) << err.text();
  return count;
}

TEST_F(DbTest, StatementsArePreparedOncePerConnectionAndResetOnlyDropsThemWhenNeeded) {
  // One fixed text, so the prepare counter shows whether repeated runs reuse the statement
  // prepared for it.
  const std::string query = "SELECT ? + 1 FROM DUAL WHERE CONNECTION_ID() > 0";
  auto run = [&] {
    int64_t value = 0;
    EXPECT_FALSE(qvdb::DbQueryRow(query, 41).Scan(value));
    EXPECT_EQ(value, 42);
  };
  struct Step {
    const char* what;
    std::function<void()> before;  // what else runs on the connection first
    int64_t prepares;              // of `query` over five runs (a reset drops the counter's statement before
                                   // the counter is first read, so it is never counted here)
  } steps[] = {
      {"first use prepares once", [] {}, 1},
      {"a plain SELECT or INSERT keeps the session", [] { (void)qvdb::DbQuery("SELECT 1 FROM DUAL WHERE ? = 1", 1); },
       0},
      {"a call of a search procedure keeps the session",
       [] { (void)qvdb::DbQuery("CALL getAudioAd(?, ?, ?, ?, ?)", "", "", "", 0, 0); }, 0},
      {"a session variable resets the connection", [] { (void)qvdb::DbQuery("SET @qv_mark = 1"); }, 1},
      {"a failed statement resets the connection",
       [] { (void)qvdb::DbQuery("SELECT * FROM qv_no_such_table WHERE id = ?", 1); }, 1},
  };
  int64_t connection = 0;
  // Records the connection so that the end can confirm all five steps ran on the same one, resets
  // included.
  ASSERT_FALSE(qvdb::DbQueryRow("SELECT CONNECTION_ID() FROM DUAL WHERE ? = 1", 1).Scan(connection));
  for (const Step& step : steps) {
    step.before();
    const int64_t before = PreparedSoFar();
    // Five runs per step: 1 means a single prepare served all five, and 0 means the statement
    // prepared earlier survived whatever before() did.
    for (int i = 0; i < 5; ++i) run();
    EXPECT_EQ(PreparedSoFar() - before, step.prepares) << step.what;
  }
  int64_t still = 0;
  ASSERT_FALSE(qvdb::DbQueryRow("SELECT CONNECTION_ID() FROM DUAL WHERE ? = 1", 1).Scan(still));
  EXPECT_EQ(still, connection) << "one caller at a time keeps using one connection";
  // Of all the steps only the query on qv_no_such_table fails, and it is the single line in the
  // log.
  EXPECT_EQ(log_.Messages().size(), 1u) << "only the failed statement is logged";
}

TEST_F(DbTest, SearchProcedureCallsStayPrepared) {
  auto call = [] {
    auto [rows, err] = qvdb::DbQuery("CALL getVideoAd(?, ?, ?, ?, ?, ?, ?)", "", "", nullptr, "", "", 0, 0);
    EXPECT_FALSE(err) << err.text();
    // Reads every row of the result before the next call is made.
    while (rows.Next()) {
    }
  };
  // The first call prepares the statement outside the measured window, so the five after it must
  // add no prepares.
  call();
  const int64_t before = PreparedSoFar();
  for (int i = 0; i < 5; ++i) call();
  EXPECT_EQ(PreparedSoFar() - before, 0) << "the call is prepared once and the connection is not reset";
}

// LeavesNoSessionState is a pure text check, so no database is needed: plain SELECTs, even after
// blanks or an opening parenthesis, and CALLs of the four named procedures with only ? arguments
// count as neutral, whatever the letter case; user variables, GET_LOCK, SET, other or extended
// procedure names, a second statement and a bare CALL do not.
TEST(SessionStateTest, OnlyPlainStatementsAndTheSearchProceduresLeaveNoState) {
  struct Case {
    const char* query;
    bool neutral;
  };
  for (const Case& c : {
           Case{"SELECT a FROM t WHERE id = ?", true},
           Case{"  (SELECT 1)", true},
           Case{"SELECT @v", false},
           Case{"SELECT GET_LOCK('x', 1)", false},
           Case{"SET @v = 1", false},
           Case{"CALL getVideoAd(?, ?, ?, ?, ?, ?, ?)", true},
           Case{"call getnativead (?, ?)", true},
           Case{"CALL getAd(?, ?, ?, ?, ?)", true},
           Case{"CALL getAudioAd(?, ?, ?, ?, ?)", true},
           Case{"CALL getAdX(?)", false},
           Case{"CALL getAd_x(?)", false},
           Case{"CALL refreshStats(?)", false},
           Case{"CALL getAd(@v, ?, ?, ?, ?)", false},
           Case{"CALL getAd(1, 2, 3, 4, 5); SET @v = 1", false},
           Case{"CALL", false},
       }) {
    EXPECT_EQ(qvdb::LeavesNoSessionState(c.query), c.neutral) << c.query;
  }
}

TEST_F(DbTest, BrokenConnectionIsNotReused) {
  // The second UNION row keeps the result, and with it its connection, open after the first row is
  // read; that first row is this connection's own id.
  auto [rows, err] = qvdb::DbQuery("SELECT CONNECTION_ID() UNION ALL SELECT 0");
  ASSERT_FALSE(err);
  int64_t victim = 0;
  ASSERT_TRUE(rows.Next());
  ASSERT_FALSE(rows.Scan(victim));
  // The result above still holds its connection, so the KILL runs on another one.
  ASSERT_FALSE(qvdb::DbQuery("KILL " + std::to_string(victim)).err);
  // Close hands back a connection the server has killed; the next call must run on a different
  // one, so its id differs.
  rows.Close();
  int64_t now = 0;
  Error after = qvdb::DbQueryRow("SELECT CONNECTION_ID()").Scan(now);
  EXPECT_FALSE(after) << after.text();
  EXPECT_NE(now, victim);
}

TEST_F(DbTest, FailingStatementIsLoggedOnceByQueryAndTwiceByNumRows) {
  // The failing query is logged once, with exactly the error text it returns, and its rows yield
  // nothing.
  auto [rows, err] = qvdb::DbQuery("SELECT * FROM qv_no_such_table WHERE id = ?", 1);
  ASSERT_TRUE(err);
  EXPECT_FALSE(rows.Next());
  EXPECT_EQ(log_.Messages(), std::vector<std::string>{err.text()});

  // DbNumRows returns count 0 with the same error and adds two more identical log lines, three in
  // all.
  qvdb::RowCount counted = qvdb::DbNumRows("SELECT * FROM qv_no_such_table WHERE id = ?", 1);
  EXPECT_EQ(counted.count, 0);
  EXPECT_EQ(counted.err.text(), err.text());
  EXPECT_EQ(log_.Messages(), std::vector<std::string>(3, err.text()));
}

// Each DbNumRows runs while the array is initialized, before the loop checks them; both protocols
// are counted, with and without rows.
TEST_F(DbTest, NumRowsCountsEveryRow) {
  struct Case {
    qvdb::RowCount got;
    int64_t want;
  } cases[] = {
      {qvdb::DbNumRows("SELECT 1 FROM DUAL WHERE 1 = 2"), 0},
      {qvdb::DbNumRows("SELECT 1 FROM DUAL WHERE ? = 2", 1), 0},
      {qvdb::DbNumRows("SELECT 1 UNION ALL SELECT 2 UNION ALL SELECT 3"), 3},
      {qvdb::DbNumRows("SELECT ? UNION ALL SELECT 2 UNION ALL SELECT 3", 1), 3},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(c.got.err) << c.got.err.text();
    EXPECT_EQ(c.got.count, c.want);
  }
  EXPECT_TRUE(log_.Messages().empty());
}

TEST_F(DbTest, PreparedStatementRunsUntilClosed) {
  const std::string table = Unique("qv_test_prepared");
  ASSERT_FALSE(qvdb::DbQuery("CREATE TABLE " + table + " (id INT NOT NULL, v VARCHAR(16) NOT NULL)").err);
  auto [stmt, err] = qvdb::PrepareData("INSERT INTO " + table + " (id, v) VALUES (?, ?)");
  ASSERT_FALSE(err) << err.text();
  // Three inserts with ids 0, 1 and 2 all succeed.
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(stmt.Exec(i, "v" + std::to_string(i)));
  // One argument for two placeholders fails with the count error and inserts nothing, as the total
  // of 3 below shows.
  EXPECT_EQ(stmt.Exec(1).text(), "expected 2 arguments, got 1");
  stmt.Close();
  // After Close, Exec returns an error and inserts nothing.
  EXPECT_TRUE(stmt.Exec(4, "late"));

  std::string last;
  EXPECT_EQ(qvdb::DbNumRows("SELECT id FROM " + table).count, 3);
  EXPECT_FALSE(qvdb::DbQueryRow("SELECT v FROM " + table + " ORDER BY id DESC LIMIT 1").Scan(last));
  // The highest id is 2, so the last value read is "v2".
  EXPECT_EQ(last, "v2");
  EXPECT_FALSE(qvdb::DbQuery("DROP TABLE " + table).err);

  auto [bad, bad_err] = qvdb::PrepareData("INSERT INTO qv_no_such_table VALUES (?)");
  EXPECT_TRUE(bad_err);
  // Only the failed prepare is logged, once; the successful statements of this test add no lines.
  EXPECT_EQ(log_.Messages(), std::vector<std::string>{bad_err.text()});
}

TEST_F(DbTest, BoundTextNeverBecomesSql) {
  const std::string hostile = "x' OR '1'='1'; DROP TABLE rv_qv_dsp; -- ";
  std::string echoed;
  // The text is bound as an argument, so the server returns it verbatim and it is never run as
  // SQL.
  ASSERT_FALSE(qvdb::DbQueryRow("SELECT ?", hostile).Scan(echoed));
  EXPECT_EQ(echoed, hostile);
  // A NullString with Valid false binds NULL whatever its text, and reading that NULL back clears
  // back.Valid.
  qvdb::NullString null_arg{"ignored", false};
  qvdb::NullString back{"old", true};
  ASSERT_FALSE(qvdb::DbQueryRow("SELECT ?", null_arg).Scan(back));
  EXPECT_FALSE(back.Valid);
}

TEST(DbUnreachable, ConnectErrorIsLoggedAndTheCallFailsWithIt) {
  // Skips unless a store was started, even though it connects elsewhere, so it runs only in the
  // same runs as the other database tests.
  if (!std::getenv("QV_MYSQL_PORT")) GTEST_SKIP() << "no MariaDB for this run";
  qvdb_testing::LogCapture log;
  settings::MysqlSettings nowhere;
  nowhere.host = "127.0.0.1";
  nowhere.port = 1;  // nothing listens there
  // Reinitializes qvdb with only host and port set; every other setting keeps its MysqlSettings
  // default.
  qvdb::Initialize(nowhere);
  auto [rows, err] = qvdb::DbQuery("SELECT 1");
  ASSERT_TRUE(err);
  EXPECT_FALSE(rows.Next());
  // The refused connect leaves two identical log lines, each with the text of the returned error.
  EXPECT_EQ(log.Messages(), std::vector<std::string>(2, err.text()));
  // The server has just refused: the next call fails with the back-off's error without trying again.
  int64_t value = 5;
  EXPECT_EQ(qvdb::DbQueryRow("SELECT 1").Scan(value).text(),
            "MySQL not asked: the server could not be reached a moment ago");
  // The call failed before any row came, so value keeps its 5.
  EXPECT_EQ(value, 5);
}

}  // namespace
