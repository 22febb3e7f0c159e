// The built server over real TLS: fixed routes and router answers on both protocols, TLS versions, start-up
// failures, connection time limits and the connection cap.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "server/thread_cache.h"
#include "support/h2_test_client.h"
#include "support/server_process.h"

namespace {

using testsupport::H2TestClient;
using testsupport::RunCommand;
using testsupport::ServerProcess;
using Env = std::map<std::string, std::string>;

// One server process is shared by every test of this suite: it is started once before the first
// test and deleted after the last. A test here must not change its settings or leave it in a
// different state, since later tests see the same process. Tests that need other settings use a
// plain TEST with a ServerProcess of their own.
class ServerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    server_ = new ServerProcess();
    // On failure the server's standard error is printed, so the reason for the failed start shows
    // in the test output.
    ASSERT_TRUE(server_->Start()) << server_->stderr_text();
  }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  static ServerProcess* server_;
};
ServerProcess* ServerTest::server_ = nullptr;

TEST_F(ServerTest, FixedRoutesAndRouterAnswersOnBothProtocols) {
  // An empty content_type or location leaves that header unchecked. For example, the 405 rows
  // check only the status and an empty body.
  struct Case {
    std::string method, target;
    int status;
    std::string body;  // "*" checks nothing
    std::string content_type, location;
  } cases[] = {
      {"GET", "/", 200, "*", "text/html; charset=utf-8", ""},
      {"POST", "/", 200, "*", "text/html; charset=utf-8", ""},
      {"GET", "/index", 404, "404 page not found\n", "text/plain; charset=utf-8", ""},
      {"GET", "/samplerequest", 405, "", "", ""},
      {"POST", "/samplerequest/?a=b", 301, "*", "", "/samplerequest?a=b"},
      {"POST", "//samplerequest", 301, "*", "", "/samplerequest"},
      {"GET", "/loaderio-7b1d40a9f3c58e62d0a4b97f13c6e8a5.txt", 200, "loaderio-7b1d40a9f3c58e62d0a4b97f13c6e8a5",
       "text/plain; charset=utf-8", ""},
      {"GET", "/loaderio-7B1D40A9F3C58E62D0A4B97F13C6E8A5.txt", 404, "404 page not found\n", "", ""},
      {"HEAD", "/loaderio-7b1d40a9f3c58e62d0a4b97f13c6e8a5.txt", 405, "", "", ""},
  };
  // Every case runs once per protocol, so a route that behaves differently under HTTP/2 fails with
  // the protocol named in its label.
  for (const char* protocol : {"--http1.1", "--http2"}) {
    for (const auto& c : cases) {
      auto r = server_->Curl(protocol, c.method, c.target);
      std::string label = std::string(protocol) + " " + c.method + " " + c.target;
      EXPECT_EQ(r.status, c.status) << label;
      if (c.body != "*") {
        EXPECT_EQ(r.body, c.body) << label;
      }
      if (!c.content_type.empty()) {
        EXPECT_EQ(r.headers["content-type"], c.content_type) << label;
      }
      if (!c.location.empty()) {
        EXPECT_EQ(r.headers["location"], c.location) << label;
      }
    }
    auto home = server_->Curl(protocol, "GET", "/");
    // The home page body is compared only by size (113 bytes), because its rows above accept any
    // body.
    EXPECT_EQ(home.body.size(), 113u);
    // This confirms that curl really spoke the requested protocol, so the HTTP/2 pass cannot
    // silently fall back to HTTP/1.1.
    EXPECT_EQ(home.http_version, std::string(protocol) == "--http2" ? "HTTP/2" : "HTTP/1.1");
  }
}

TEST_F(ServerTest, SampleRequestIgnoresItsBody) {
  for (const char* protocol : {"--http1.1", "--http2"}) {
    // A 100,000-byte body must get the same answer as a small JSON one, which shows the route does
    // not read what it is sent.
    auto a = server_->Curl(protocol, "POST", "/samplerequest", {"--data-binary", "{\"id\":\"x\"}"});
    auto b = server_->Curl(protocol, "POST", "/samplerequest", {"--data-binary", std::string(100000, 'z')});
    EXPECT_EQ(a.status, 200);
    EXPECT_EQ(a.headers["content-type"], "application/json");
    EXPECT_EQ(a.headers["accept-charset"], "utf-8");
    EXPECT_EQ(a.body, b.body);
    // rfind with position 0 is a prefix test: the answer must start with {"bidid":.
    EXPECT_EQ(a.body.rfind("{\"bidid\":", 0), 0u);
  }
}

TEST_F(ServerTest, KeepAliveServesSeveralRequestsOnOneConnection) {
  for (const char* protocol : {"--http1.1", "--http2"}) {
    // A single curl run fetches two URLs, and -w prints one line per transfer. num_connects of 1
    // and then 0 shows the second request reused the first connection, giving "1 200\n0 404\n".
    auto r =
        testsupport::RunCommand({"curl", "-sk", protocol, "-o", "/dev/null", "-w", "%{num_connects} %{http_code}\n",
                                 server_->base_url() + "/", "-o", "/dev/null", server_->base_url() + "/index"});
    EXPECT_EQ(r.out, "1 200\n0 404\n") << protocol;
  }
}

// Handshake runs openssl s_client pinned to one TLS version and sends "Q" so the client quits
// after connecting. SECLEVEL=0 lets the client offer old versions, so a refusal comes from the
// server. The result is true only on exit status 0 with a "Protocol version" line in the brief
// output on standard error.
bool Handshake(int port, const std::string& version_flag) {
  auto r = RunCommand({"openssl", "s_client", "-connect", "127.0.0.1:" + std::to_string(port), version_flag, "-cipher",
                       "DEFAULT:@SECLEVEL=0", "-brief"},
                      "Q\n");
  return r.exit_status == 0 && r.err.find("Protocol version") != std::string::npos;
}

// With no minimum version set, TLS 1.2 and 1.3 must connect and 1.0 and 1.1 must be refused.
TEST_F(ServerTest, ModernTlsVersionsHandshakeAndOldOnesAreRefusedByDefault) {
  EXPECT_TRUE(Handshake(server_->port(), "-tls1_2"));
  EXPECT_TRUE(Handshake(server_->port(), "-tls1_3"));
  EXPECT_FALSE(Handshake(server_->port(), "-tls1"));
  EXPECT_FALSE(Handshake(server_->port(), "-tls1_1"));
}

// The threads carry the names of their groups, so that a profile or the benchmarks can tell them apart; the
// main thread keeps the process's name.
TEST_F(ServerTest, ThreadsAreNamedByTheirGroup) {
  // Each entry under /proc/<pid>/task is one thread, and its comm file holds that thread's name.
  const std::string tasks = "/proc/" + std::to_string(server_->pid()) + "/task";
  const std::vector<std::string> expected = {"qv-io-0", "qv-work-0",  "qv-after-0",  "qv-log",
                                             "qv-cron", "qv-signals", "tavelund-dsp"};
  std::set<std::string> names;
  // Threads name themselves as they start, which a slow build may not have done yet when the server is up.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  // Names are read again until every expected one is present or five seconds have passed, with a
  // 20 ms pause between reads.
  do {
    names.clear();
    for (const auto& task : std::filesystem::directory_iterator(tasks)) {
      std::ifstream comm(task.path() / "comm");
      std::string name;
      std::getline(comm, name);
      names.insert(name);
    }
    if (std::all_of(expected.begin(), expected.end(), [&](const std::string& n) { return names.count(n) > 0; })) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  } while (std::chrono::steady_clock::now() < deadline);
  // Because names is a set, a count of 1 checks only that the name is present, not that a single
  // thread carries it.
  for (const std::string& name : expected) EXPECT_EQ(names.count(name), 1u) << name;
}

// The server starts itself again with a larger malloc thread cache: the running process carries the setting.
TEST_F(ServerTest, RunsWithALargerMallocThreadCache) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers bring their own allocator";
#endif
  // /proc/<pid>/environ holds NUL-separated NAME=value entries, read here with '\0' as the
  // delimiter.
  std::ifstream environ("/proc/" + std::to_string(server_->pid()) + "/environ", std::ios::binary);
  std::string entry;
  bool found = false;
  while (std::getline(environ, entry, '\0')) {
    // Only an exact match of the whole entry counts, and once found stays true for the rest of the
    // loop.
    found = found || entry == "GLIBC_TUNABLES=glibc.malloc.tcache_count=" + std::to_string(server::kThreadCacheBlocks);
  }
  EXPECT_TRUE(found);
}

TEST(ServerTls, OldVersionsWorkWhenAllowed) {
  // Lowering the minimum to 1.0 must open the old versions while still allowing TLS 1.3.
  ServerProcess server(Env{{"QV_TLS_MIN_VERSION", "1.0"}});
  ASSERT_TRUE(server.Start()) << server.stderr_text();
  EXPECT_TRUE(Handshake(server.port(), "-tls1"));
  EXPECT_TRUE(Handshake(server.port(), "-tls1_1"));
  EXPECT_TRUE(Handshake(server.port(), "-tls1_3"));
}

TEST(ServerStart, OptionsAreReadBeforeTheLogIsOpened) {
  // The log folder is removed before -h is given: the exit status of 0 and the usage text then
  // show the options are handled before any log is opened.
  ServerProcess help({}, {"-h"});
  std::filesystem::remove_all(help.workspace() + "/log");
  EXPECT_FALSE(help.Start());
  EXPECT_EQ(help.WaitExit(30000), 0);
  EXPECT_NE(help.stderr_text().find("Usage of "), std::string::npos);
  // The settings with their defaults, secrets without a value.
  EXPECT_NE(help.stderr_text().find("\n  QV_LISTEN_PORT=8080\n"), std::string::npos) << help.stderr_text();
  EXPECT_NE(help.stderr_text().find("\n  QV_NOTICE_SECRET (secret, no default)\n"), std::string::npos);
  // The configured test secret's value must not appear in the help text.
  EXPECT_EQ(help.stderr_text().find("test-notice-secret"), std::string::npos);

  ServerProcess unknown({}, {"-x"});
  EXPECT_FALSE(unknown.Start());
  // An unknown flag exits with status 2 and writes nothing to the log.
  EXPECT_EQ(unknown.WaitExit(30000), 2);
  EXPECT_NE(unknown.stderr_text().find("flag provided but not defined: -x\n"), std::string::npos);
  EXPECT_EQ(unknown.log_text(), "");

  ServerProcess plain_argument({}, {"run", "-x"});
  // With a plain argument first, the "-x" after it does not stop the start.
  EXPECT_TRUE(plain_argument.Start()) << plain_argument.stderr_text();
}

TEST(ServerStart, MissingLogFolderExitsBeforeServing) {
  ServerProcess server;
  // Without the log folder, start-up must end with status 2 and name both the log file and the
  // setting to check, without ever printing the start line.
  std::filesystem::remove_all(server.workspace() + "/log");
  EXPECT_FALSE(server.Start());
  EXPECT_EQ(server.WaitExit(30000), 2);
  EXPECT_NE(server.stderr_text().find("dspdefault.log"), std::string::npos);
  EXPECT_NE(server.stderr_text().find("check QV_WORKSPACE"), std::string::npos) << server.stderr_text();
  EXPECT_EQ(server.stderr_text().find("Server started"), std::string::npos);
}

// A certificate or key that cannot be read ends the start with a line naming the file and its setting, on
// standard error and in the log.
TEST(ServerStart, UnreadableCertificateOrKeyExitsNamingTheSetting) {
  const std::pair<const char*, const char*> cases[] = {{"QV_CERT_FILE", "/nonexistent/cert.pem"},
                                                       {"QV_KEY_FILE", "/nonexistent/key.pem"}};
  for (const auto& [setting, path] : cases) {
    ServerProcess server(Env{{setting, path}});
    EXPECT_FALSE(server.Start());
    EXPECT_EQ(server.WaitExit(30000), 2);
    // The error line begins with the file's path followed by ": ".
    const std::string named = std::string(path) + ": ";
    EXPECT_NE(server.stderr_text().find(named), std::string::npos) << server.stderr_text();
    EXPECT_NE(server.stderr_text().find(std::string("check ") + setting + "\n"), std::string::npos)
        << server.stderr_text();
    EXPECT_NE(server.log_text().find(std::string("check ") + setting + "\n"), std::string::npos);
    EXPECT_EQ(server.log_text().find("Server started"), std::string::npos);
  }
}

TEST(ServerStart, NoticeSecretIsRequired) {
  // An empty value is refused in the same way as a missing one.
  ServerProcess missing(Env{{"QV_NOTICE_SECRET", ""}});
  EXPECT_FALSE(missing.Start());
  EXPECT_EQ(missing.WaitExit(30000), 2);
  const std::string refusal = missing.stderr_text();
  EXPECT_NE(refusal.find("QV_NOTICE_SECRET is not set"), std::string::npos) << refusal;
  EXPECT_EQ(missing.stderr_text().find("Server started"), std::string::npos);

  ServerProcess given(Env{{"QV_NOTICE_SECRET", "a-notice-secret"}});
  EXPECT_TRUE(given.Start()) << given.stderr_text();
}

// The start line names the public host and the port the bidder is reached on: the listening port unless
// QV_PUBLIC_PORT is set.
TEST(ServerStart, StartLineGoesToLogAndStandardError) {
  ServerProcess server(Env{{"QV_PUBLIC_HOST", "bidder.example"}});
  ASSERT_TRUE(server.Start());
  // Without QV_PUBLIC_PORT, the URL carries the listening port.
  const std::string line = "Server started at https://bidder.example:" + std::to_string(server.port()) + "\n";
  EXPECT_NE(server.log_text().find("main.cc:"), std::string::npos);
  EXPECT_NE(server.log_text().find(": " + line), std::string::npos) << server.log_text();
  EXPECT_NE(server.stderr_text().find(" " + line), std::string::npos);

  // With the public port set to 443, the port is left out of the URL entirely.
  ServerProcess balanced(Env{{"QV_PUBLIC_HOST", "bidder.example"}, {"QV_PUBLIC_PORT", "443"}});
  ASSERT_TRUE(balanced.Start());
  EXPECT_NE(balanced.stderr_text().find(" Server started at https://bidder.example\n"), std::string::npos)
      << balanced.stderr_text();
}

// Makes a plain TCP connection to the loopback port, with no TLS. It returns the socket, or -1
// after closing it when the connect fails.
int ConnectTcp(int port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// True when the server closes `fd` (the read sees the end) within ten seconds.
bool ClosedByServer(int fd) {
  // The ten-second receive timeout bounds the read. A timeout or any byte received makes read
  // return something other than 0, so only a real end of stream counts as closed.
  timeval tv{10, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  char byte;
  bool closed = read(fd, &byte, 1) == 0;
  close(fd);
  return closed;
}

TEST(ServerLimits, UnfinishedHeadIsDroppedAfterTheHeaderLimit) {
  // The request head gets 300 ms before the server must drop the connection.
  ServerProcess server(Env{{"QV_HEADER_TIMEOUT_MS", "300"}});
  ASSERT_TRUE(server.Start());
  // TLS completes, but the request head never ends: the server must close the connection by itself.
  auto r = RunCommand({"timeout", "20", "openssl", "s_client", "-connect", "127.0.0.1:" + std::to_string(server.port()),
                       "-quiet", "-ign_eof"},
                      "GET / HTTP/1.1\r\nHost: x\r\nX-Slow: ");
  EXPECT_NE(r.exit_status, 124) << "connection was not dropped";
}

TEST(ServerLimits, UnfinishedHandshakeIsDroppedAfterItsOwnLimit) {
  // The request-head limit stays at its minute: only the handshake limit can close these in time.
  ServerProcess server(Env{{"QV_TLS_HANDSHAKE_TIMEOUT_MS", "300"}});
  ASSERT_TRUE(server.Start());
  // This connection sends nothing at all, so only the handshake limit can close it.
  int silent = ConnectTcp(server.port());  // never starts TLS
  ASSERT_GE(silent, 0);
  EXPECT_TRUE(ClosedByServer(silent));
  int stalled = ConnectTcp(server.port());  // starts a ClientHello record and stops
  ASSERT_GE(stalled, 0);
  const char record_head[] = {0x16, 0x03, 0x01, 0x02, 0x00};
  // All five bytes must be written, so the server is left waiting for the rest of the record.
  ASSERT_EQ(write(stalled, record_head, sizeof record_head), 5);
  EXPECT_TRUE(ClosedByServer(stalled));
  // A finished handshake is under the request-head limit from then on: quiet for longer than the handshake
  // limit, its request is still answered.
  H2TestClient client(server.port());
  ASSERT_TRUE(client.connected());
  // The client waits one second, more than the 300 ms handshake limit, before sending its request.
  std::this_thread::sleep_for(std::chrono::seconds(1));
  ASSERT_TRUE(client.Send("/samplerequest", "{}", 1, false));
  EXPECT_EQ(client.Await(1, std::chrono::seconds(10)), 1);
}

TEST(ServerLimits, ConnectionsPastTheCapAreTurnedAwayUntilOthersClose) {
  // The cap is four connections: four clients fill it, so a fifth HTTP/2 client fails to connect
  // and curl gets no status (0) on either protocol.
  ServerProcess server(Env{{"QV_MAX_CONNECTIONS", "4"}});
  ASSERT_TRUE(server.Start());
  std::vector<std::unique_ptr<H2TestClient>> held;
  for (int i = 0; i < 4; ++i) {
    held.push_back(std::make_unique<H2TestClient>(server.port()));
    ASSERT_TRUE(held.back()->connected()) << i;
  }
  EXPECT_FALSE(H2TestClient(server.port()).connected());
  for (const char* protocol : {"--http1.1", "--http2"}) EXPECT_EQ(server.Curl(protocol, "GET", "/").status, 0);

  // The held ones are still served; once one leaves, a new client gets its place.
  ASSERT_TRUE(held.front()->Send("/samplerequest", "{}", 1, false));
  EXPECT_EQ(held.front()->Await(1, std::chrono::seconds(10)), 1);
  // Destroying the last held client frees a place. The server sees the close some time later, so
  // curl is retried for up to 50 × 20 ms until it gets 200.
  held.pop_back();
  int status = 0;
  for (int attempt = 0; attempt < 50 && status != 200; ++attempt) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    status = server.Curl("--http2", "GET", "/").status;
  }
  EXPECT_EQ(status, 200);
}

TEST(ServerStart, ASecondServerOnAServedPortExits2) {
  ServerProcess first;
  ASSERT_TRUE(first.Start());
  // The second server is pointed at the port the first one already listens on.
  ServerProcess second(Env{{"QV_LISTEN_PORT", std::to_string(first.port())}});
  EXPECT_FALSE(second.Start());
  EXPECT_EQ(second.WaitExit(10'000), 2);
  // Standard error must say the port is in use and name the setting to check.
  EXPECT_NE(second.stderr_text().find("in use"), std::string::npos) << second.stderr_text();
  EXPECT_NE(second.stderr_text().find("check QV_LISTEN_PORT"), std::string::npos) << second.stderr_text();
  // The first one keeps every connection.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(first.Curl("--http1.1", "GET", "/").status, 200);
}

TEST(ServerLimits, ThousandIdleConnectionsDoNotStopOthers) {
  // The soft file limit is raised to at most 4096 (never above the hard limit), so this process
  // can hold 1000 open sockets.
  rlimit limit{};
  getrlimit(RLIMIT_NOFILE, &limit);
  limit.rlim_cur = std::min<rlim_t>(limit.rlim_max, 4096);
  setrlimit(RLIMIT_NOFILE, &limit);
  ServerProcess server;
  ASSERT_TRUE(server.Start());
  std::vector<int> idle;
  // None of these connections ever starts TLS. They only occupy the server while the two curl
  // requests below must still get 200.
  for (int i = 0; i < 1000; ++i) {
    int fd = ConnectTcp(server.port());
    ASSERT_GE(fd, 0) << i;
    idle.push_back(fd);
  }
  for (const char* protocol : {"--http1.1", "--http2"}) {
    auto r = server.Curl(protocol, "GET", "/");
    EXPECT_EQ(r.status, 200) << protocol;
  }
  for (int fd : idle) close(fd);
}

}  // namespace
