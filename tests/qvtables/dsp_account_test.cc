// Runs against the MariaDB of scripts/services.sh (label "integration").
#include "qvtables/dsp_account.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <optional>
#include <string>

#include "qvtables/dsp_account_cache.h"
#include "support/mysql_test_env.h"
#include "support/tcp_relay.h"

namespace qvtables {
// Failure messages show the whole account.
void PrintTo(const valueEx& v, std::ostream* os) {
  *os << "{" << v.Dsp_id << ", '" << v.Dmp_pixel << "', " << v.Admin_share << ", '" << v.WebResponseType << "', '"
      << v.VideoResponseType << "', '" << v.DS << "'}";
}
}  // namespace qvtables

namespace {

using qvtables::GetDspId;
using qvtables::LookupDspAccount;
using qvtables::valueEx;

// Fixture for the account lookups. It inserts its rows with a name prefix unique to this process
// and deletes them by that prefix afterwards, so runs from other processes do not see each other's
// rows. The test is skipped when qvdb cannot be set up from the environment.
class GetDspIdTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    if (!qvdb_testing::InitializeFromEnvironment(why)) GTEST_SKIP() << why;
    // The rows cover these cases. "exch" is an active account. "off" has status 0. "nosig" stores
    // no signature. Three "dup" rows share one name, and two of them share the key "K-one", so the
    // lowest id has to decide between those two.
    Insert("exch", "K-secret", 1, "12.5", "web", "vast", "sig");
    Insert("off", "K-off", 0, "1", "web", "vast", "sig-off");
    Insert("nosig", "K-nosig", 1, "3", "html", "wrapper", nullptr);
    Insert("dup", "K-one", 1, "1", "first", "", "");
    Insert("dup", "K-two", 1, "2", "second", "", "");
    Insert("dup", "K-one", 1, "3", "third", "", "");
  }
  void TearDown() override {
    std::string why;
    if (!qvdb_testing::InitializeFromEnvironment(why)) return;  // a test may have pointed qvdb elsewhere
    // LIKE with the prefix followed by "%" also removes rows that a test inserts later, such as
    // "late". The prefix holds no LIKE wildcard, so the pattern matches only this run's names.
    if (!prefix_.empty()) (void)qvdb::DbQuery("DELETE FROM rv_qv_dsp WHERE dsp_portal_name LIKE ?", prefix_ + "%");
  }

  std::string Name(const std::string& stem) const { return prefix_ + stem; }
  // Bytes go through unsigned char before std::toupper, because a negative char value would be
  // outside the function's domain. The result is used to check that names match only in their
  // exact case.
  static std::string Upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
  }

  // MIN(id) picks the earliest inserted row among those with this name and key. For "dup" with
  // "K-one" that is the row holding "first" and share 1, which is the answer the "several matches:
  // lowest id" case expects. When the scan fails, the test is marked failed and 0 is returned.
  int64_t IdOf(const std::string& stem, const std::string& key) const {
    int64_t id = 0;
    EXPECT_FALSE(
        qvdb::DbQueryRow("SELECT MIN(id) FROM rv_qv_dsp WHERE dsp_portal_name = ? AND auth_key = ?", Name(stem), key)
            .Scan(id));
    return id;
  }

  // The text columns are taken as const char* so that the "nosig" row can pass nullptr as its
  // signature. The "NULL signature" case then expects that signature back as an empty string.
  void Insert(const std::string& stem, const std::string& key, int status, const char* share, const char* web,
              const char* video, const char* signature) {
    auto [rows, err] = qvdb::DbQuery(
        "INSERT INTO rv_qv_dsp (dsp_portal_name, auth_key, status, admin_share, web_response_type, "
        "video_response_type, digital_signature) VALUES (?, ?, ?, ?, ?, ?, ?)",
        Name(stem), key, status, share, web, video, signature);
    // ASSERT_FALSE returns only from this helper, so SetUp goes on to the next insert after a
    // failure.
    ASSERT_FALSE(err) << err.text();
  }

  // The process id keeps the names of parallel runs apart, and the trailing "-" ends the prefix
  // before the stem.
  const std::string prefix_ = "qvtest-" + std::to_string(getpid()) + "-";
};

TEST_F(GetDspIdTest, LoginByNameAndKey) {
  const valueEx none;
  // Fields follow valueEx's order: id, pixel, share, web type, video type, signature. The stored
  // text "12.5" comes back as the share 12.5.
  const valueEx exch{IdOf("exch", "K-secret"), "", 12.5, "web", "vast", "sig"};
  struct Case {
    std::string name, key;
    valueEx want;
    const char* what;
  } cases[] = {
      {Name("exch"), "K-secret", exch, "match"},
      {Upper(Name("exch")), "K-secret", none, "name in other case"},
      {Name("exch") + " ", "K-secret", none, "name with a trailing blank"},
      {Name("off"), "K-off", none, "status '0'"},
      {Name("exch"), "K-wrong", none, "wrong key"},
      {Name("exch"), "k-SECRET", none, "key in other case"},
      {Name("exch"), "K-secret ", none, "key with a trailing blank"},
      {Name("exch"), "K-secre", none, "key prefix"},
      {"", "K-secret", none, "empty name"},
      {Name("exch"), "", none, "empty key"},
      {"", "", none, "empty name and key"},
      {Name("exch") + "' OR '1'='1", "K-secret", none, "injection-shaped name"},
      {Name("exch"), "' OR '1'='1", none, "injection-shaped key"},
      {Name("nosig"), "K-nosig", {IdOf("nosig", "K-nosig"), "", 3, "html", "wrapper", ""}, "NULL signature"},
      {Name("dup"), "K-two", {IdOf("dup", "K-two"), "", 2, "second", "", ""}, "the row whose key matches"},
      {Name("dup"), "K-one", {IdOf("dup", "K-one"), "", 1, "first", "", ""}, "several matches: lowest id"},
  };
  // The cache has a lifetime of 60 seconds. Within one loop pass, the second lookup is therefore
  // answered from what the first one kept.
  qvtables::DspAccountCache cache(std::chrono::seconds(60));
  for (const Case& c : cases) {
    // An id of 0 selects the lookup by name and key. The cases show that both must match exactly,
    // with case, blanks and full length all counting. An empty name or key finds nothing.
    EXPECT_EQ(GetDspId(c.name, c.key, 0), c.want) << c.what;
    // The cache answers alike, the first time (from the database) and the second (kept in the process).
    EXPECT_EQ(cache.Lookup(c.name, c.key).account, c.want) << c.what << " (cache, first)";
    EXPECT_EQ(cache.Lookup(c.name, c.key).account, c.want) << c.what << " (cache, kept)";
  }
  // A failed match tells a wrong key (an active account has exactly that name) from an unknown name.
  const std::pair<std::string, bool> known[] = {
      {Name("exch"), true}, {Upper(Name("exch")), false}, {Name("off"), false}};
  // name_known is true only for an active account with exactly this name. "off" exists but has
  // status 0, so it counts as unknown.
  for (const auto& [name, want] : known) {
    EXPECT_EQ(qvtables::LookupDspAccount(name, "K-wrong", 0).name_known, want) << name;
    EXPECT_EQ(cache.Lookup(name, "K-wrong").name_known, want) << name << " (cache)";
  }
}

// The cache keeps what the database answered, an account or none, for its lifetime, and a failed read not at
// all; the caller's key is compared anew on every lookup. Past half its lifetime, an answer is read anew by the
// first lookup; when that read fails, the kept answer stands until it runs out.
TEST_F(GetDspIdTest, TheAccountCacheKeepsDefiniteAnswersForItsLifetimeOnly) {
  using namespace std::chrono_literals;
  const char* port = std::getenv("QV_MYSQL_PORT");
  ASSERT_NE(port, nullptr);
  // The relay stands between qvdb and MariaDB, so relay.Stop() can cut off the database partway
  // through the test.
  testsupport::TcpRelay relay(std::atoi(port));
  settings::Settings config;
  std::string why;
  ASSERT_TRUE(settings::LoadFromEnvironment(config, why)) << why;
  settings::MysqlSettings through_relay = config.mysql;
  through_relay.port = relay.port();
  qvdb::Initialize(through_relay);

  // The lifetime is 5 seconds and every lookup passes its own time point, so no sleeping is
  // needed. An answer read at t0 is kept until t0+2.5s, which is half its lifetime. From then on
  // the next lookup reads it anew, and at t0+5s it has run out.
  qvtables::DspAccountCache cache(5s);
  const auto t0 = qvtables::DspAccountCache::Clock::now();
  const int64_t exch = IdOf("exch", "K-secret");
  EXPECT_EQ(cache.Lookup(Name("exch"), "K-secret", t0).account.Dsp_id, exch);
  EXPECT_EQ(cache.Lookup(Name("late"), "K-late", t0).account.Dsp_id, 0);
  // The database changes after both answers were kept. "late" now exists and "exch" has a new key.
  // The kept answers must not show these changes until they are read anew.
  Insert("late", "K-late", 1, "1", "web", "", "");
  ASSERT_FALSE(qvdb::DbQuery("UPDATE rv_qv_dsp SET auth_key = 'K-new' WHERE id = ?", exch).err);
  // Without the database (-1: no answer): the kept answer while no fresh read is due, nothing once one is or for
  // a name not kept.
  auto kept_id = [&](const std::string& name, const char* key, std::chrono::milliseconds at) -> int64_t {
    // LookupKept only consults the answers kept in the process and never queries the database. A
    // missing answer becomes -1.
    std::optional<qvtables::DspLookup> lookup = cache.LookupKept(name, key, t0 + at);
    return lookup ? lookup->account.Dsp_id : -1;
  };
  EXPECT_EQ(kept_id(Name("exch"), "K-secret", 2s), exch);
  // The kept account still carries its old key, so comparing it against "K-new" fails and the
  // result is 0, not -1.
  EXPECT_EQ(kept_id(Name("exch"), "K-new", 2s), 0);
  // At exactly half the lifetime (2500ms) the answer counts as due for a fresh read, so the
  // kept-only lookup gives nothing.
  EXPECT_EQ(kept_id(Name("exch"), "K-secret", 2500ms), -1) << "due for a fresh read";
  EXPECT_EQ(kept_id(Name("dup"), "K-two", 0s), -1) << "not kept";

  struct Case {
    const char* what;
    std::chrono::milliseconds at;
    std::string name, key;
    int64_t want;
  } cases[] = {
      {"kept: the account as it was read", 2s, Name("exch"), "K-secret", exch},
      {"kept: the key is still compared", 2s, Name("exch"), "K-wrong", 0},
      {"kept: the new key is not known yet", 2s, Name("exch"), "K-new", 0},
      {"kept: no account is an answer too", 2s, Name("late"), "K-late", 0},
      {"half its lifetime old: read anew, the new key logs in", 2500ms, Name("exch"), "K-new", exch},
      {"read anew: the old key no longer does", 2500ms, Name("exch"), "K-secret", 0},
      {"read anew: the new account is found", 3s, Name("late"), "K-late", IdOf("late", "K-late")},
  };
  // The order of the cases matters. The 2500ms case reads "exch" anew, and the case after it
  // relies on that new answer. "late" was kept at t0, so at 3s it is read anew as well.
  for (const Case& c : cases) {
    qvtables::DspLookup lookup = cache.Lookup(c.name, c.key, t0 + c.at);
    EXPECT_FALSE(lookup.err) << c.what << ": " << lookup.err.text();
    EXPECT_EQ(lookup.account.Dsp_id, c.want) << c.what;
  }

  relay.Stop();
  // The fresh "exch" answer was read at t0+2.5s. At t0+5s it is half its lifetime old, so a fresh
  // read is attempted, that read fails, and the kept answer is used.
  qvtables::DspLookup kept = cache.Lookup(Name("exch"), "K-new", t0 + 5s);
  EXPECT_FALSE(kept.err) << "the read anew failed; the kept answer stands: " << kept.err.text();
  EXPECT_EQ(kept.account.Dsp_id, exch);
  // At t0+7.5s that same answer is 5 seconds old, so its lifetime has run out, and the failing
  // store turns into an error.
  EXPECT_TRUE(cache.Lookup(Name("exch"), "K-new", t0 + 7500ms).err) << "run out, and the store failed";
  // "dup" was never kept, so the only way to answer it is the database, which is unreachable.
  EXPECT_TRUE(cache.Lookup(Name("dup"), "K-two", t0 + 5s).err) << "the store failed";
  qvdb::Initialize(config.mysql);
  // Same time point, with the database reachable again. It succeeds because the failure at t0+5s
  // was not kept.
  qvtables::DspLookup again = cache.Lookup(Name("dup"), "K-two", t0 + 5s);
  EXPECT_FALSE(again.err) << "a failure is not kept: " << again.err.text();
  EXPECT_EQ(again.account.Dsp_id, IdOf("dup", "K-two"));
}

// When an id is given, the name and key arguments are ignored. The account with status 0 still
// comes back empty when looked up by id.
TEST_F(GetDspIdTest, LookupByIdIgnoresNameAndKey) {
  const int64_t id = IdOf("exch", "K-secret");
  EXPECT_EQ(GetDspId("", "", id), (valueEx{id, "", 12.5, "web", "vast", "sig"}));
  EXPECT_EQ(GetDspId("nobody", "nothing", id).Dsp_id, id);
  EXPECT_EQ(GetDspId("", "", IdOf("off", "K-off")), valueEx{});
}

// MariaDB goes away between two logins (its connections closed, new ones refused): the second lookup reports
// the store's failure instead of answering "no such account".
TEST_F(GetDspIdTest, StoreStoppedMidRunIsAFailureNotAnUnknownAccount) {
  const char* port = std::getenv("QV_MYSQL_PORT");
  ASSERT_NE(port, nullptr);
  testsupport::TcpRelay relay(std::atoi(port));
  // A port of 0 would mean the relay never started listening.
  ASSERT_NE(relay.port(), 0);
  settings::Settings config;
  std::string why;
  ASSERT_TRUE(settings::LoadFromEnvironment(config, why)) << why;
  settings::MysqlSettings through_relay = config.mysql;
  through_relay.port = relay.port();
  qvdb::Initialize(through_relay);

  qvtables::DspLookup before = LookupDspAccount(Name("exch"), "K-secret", 0);
  EXPECT_FALSE(before.err) << before.err.text();
  EXPECT_EQ(before.account.Dsp_id, IdOf("exch", "K-secret"));
  EXPECT_FALSE(LookupDspAccount(Name("exch"), "K-wrong", 0).err) << "no match is an answer, not a failure";

  relay.Stop();
  // After the stop, the first lookup finds its pooled connection dead, and the second has to open
  // a new connection, which is refused. Both must report an error with an empty account. The key
  // must not appear in the error text.
  for (const char* what : {"the pooled connection is gone", "a new connection is refused"}) {
    qvtables::DspLookup after = LookupDspAccount(Name("exch"), "K-secret", 0);
    EXPECT_TRUE(after.err) << what;
    EXPECT_EQ(after.account, valueEx{}) << what;
    EXPECT_EQ(after.err.text().find("K-secret"), std::string::npos) << what;
  }
  const int64_t id = before.account.Dsp_id;
  EXPECT_TRUE(LookupDspAccount("", "", id).err) << "the lookup by id reports it too";
  // GetDspId does not pass the error on and returns an empty account, as it would for an unknown
  // one.
  EXPECT_EQ(GetDspId(Name("exch"), "K-secret", 0), valueEx{}) << "GetDspId answers as for no account";
}

// Only runs where an integration database is configured run this test. qvdb is pointed at port 1
// so that every query that is actually sent fails and writes a log line. The empty log therefore
// shows that an empty name or key returns before any query is sent.
TEST(GetDspIdWithoutDatabase, EmptyNameOrKeySendsNoQuery) {
  if (!std::getenv("QV_MYSQL_PORT")) GTEST_SKIP() << "no MariaDB for this run";
  qvdb_testing::LogCapture log;
  settings::MysqlSettings nowhere;
  nowhere.port = 1;  // every connection attempt fails and is logged
  qvdb::Initialize(nowhere);
  EXPECT_EQ(GetDspId("", "key", 0), valueEx{});
  EXPECT_EQ(GetDspId("name", "", 0), valueEx{});
  EXPECT_EQ(GetDspId("", "", 0), valueEx{});
  EXPECT_TRUE(log.Messages().empty());
  EXPECT_EQ(GetDspId("name", "key", 0), valueEx{});
  EXPECT_EQ(log.Messages().size(), 1u) << "a lookup that does query shows up as the connection failure";
}

}  // namespace
