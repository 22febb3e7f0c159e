/*
 * Test-side helpers for starting the built server binary and talking to it. RunCommand runs a tool
 * with its input and output kept in temporary files. A ServerProcess makes a fresh workspace,
 * picks a port and the test certificate, and builds the environment in its constructor. Start
 * forks and execs the binary, with every text prepared before the fork, then polls the stderr file
 * for the start line. WaitExit reaps the child and caches its status, which the destructor checks
 * before killing it, and Curl runs curl against base_url() and parses the headers file curl
 * writes.
 */
#include "support/server_process.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string_view>
#include <thread>

namespace testsupport {
namespace fs = std::filesystem;

namespace {

// Reads the whole file as bytes; a file that cannot be opened gives an empty string.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// An unset variable and one set to the empty string both give `fallback`.
std::string Env(const char* name, const std::string& fallback) {
  const char* v = getenv(name);
  return v && *v ? v : fallback;
}

}  // namespace

CommandResult RunCommand(const std::vector<std::string>& argv, const std::string& input) {
  CommandResult result;
  // mkstemp replaces the six X's in place with a unique name, so these arrays later name the files
  // to read and unlink.
  char in_template[] = "/tmp/qvcmd-in-XXXXXX";
  char out_template[] = "/tmp/qvcmd-out-XXXXXX";
  char err_template[] = "/tmp/qvcmd-err-XXXXXX";
  // Output goes to files rather than pipes, so a child that writes a lot never blocks on a full
  // pipe while the parent sits in waitpid.
  int in_fd = mkstemp(in_template), out_fd = mkstemp(out_template), err_fd = mkstemp(err_template);
  if (write(in_fd, input.data(), input.size()) < 0) return result;
  // Rewinds the shared file offset so the child reads `input` from its start.
  lseek(in_fd, 0, SEEK_SET);
  // Made before fork, so the child only duplicates descriptors and execs.
  ExecTexts texts{argv};
  std::vector<char*> args = texts.Pointers();
  pid_t pid = fork();
  if (pid == 0) {
    dup2(in_fd, 0);
    dup2(out_fd, 1);
    dup2(err_fd, 2);
    execvp(args[0], args.data());
    // Reached only when execvp fails, for example when the program is not on PATH; the parent then
    // sees exit status 127.
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // A child ended by a signal reports -1, as does a call that returned early because writing the
  // input failed.
  result.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  close(in_fd);
  close(out_fd);
  close(err_fd);
  result.out = ReadFile(out_template);
  result.err = ReadFile(err_template);
  unlink(in_template);
  unlink(out_template);
  unlink(err_template);
  return result;
}

std::vector<char*> ExecTexts::Pointers() {
  std::vector<char*> pointers;
  // The pointers point into `texts`, so they stay valid only while `texts` is neither changed nor
  // destroyed.
  for (std::string& text : texts) pointers.push_back(text.data());
  // execve and execvp both need the list to end with a null pointer.
  pointers.push_back(nullptr);
  return pointers;
}

ExecTexts EnvironmentWith(const std::map<std::string, std::string>& overrides) {
  ExecTexts environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    // The name is the text before the first '='. With "PATH" in `overrides`, the inherited
    // "PATH=/usr/bin" is dropped here and the new value is added below, so each name appears once.
    if (!overrides.contains(std::string(text.substr(0, text.find('='))))) environment.texts.emplace_back(text);
  }
  for (const auto& [name, value] : overrides) environment.texts.push_back(name + "=" + value);
  return environment;
}

void EndWithParent(pid_t parent) {
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  if (getppid() != parent) _exit(127);  // it ended before the request was in place
}

std::string TestCertDir() {
  // A set QV_TEST_CERT_DIR is used as it stands, with no check that its files exist.
  std::string dir = Env("QV_TEST_CERT_DIR", "");
  if (!dir.empty()) return dir;
  dir = (fs::temp_directory_path() / "qv-test-cert").string();
  // Made once in the temp folder and reused by later calls and runs; only the presence of cert.pem
  // is checked.
  if (!fs::exists(dir + "/cert.pem")) {
    fs::create_directories(dir);
    // A self-signed certificate with an unencrypted key (-nodes), valid for both localhost and
    // 127.0.0.1.
    RunCommand({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", dir + "/key.pem", "-out",
                dir + "/cert.pem", "-days", "30", "-subj", "/CN=localhost", "-addext",
                "subjectAltName=DNS:localhost,IP:127.0.0.1"});
  }
  return dir;
}

// Binding to port 0 lets the kernel pick an unused port, which getsockname reads back. The socket
// is closed before returning, so the number is free only at that moment and another process may
// take it first.
int FreePort() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  close(fd);
  return ntohs(addr.sin_port);
}

ServerProcess::ServerProcess(std::map<std::string, std::string> env, std::vector<std::string> args)
    : args_(std::move(args)) {
  // Counts the servers made by this process, so several in one test get distinct workspaces: the
  // second one in pid 4242 uses qv-e2e-4242-2.
  static int counter = 0;
  workspace_ =
      (fs::temp_directory_path() / ("qv-e2e-" + std::to_string(getpid()) + "-" + std::to_string(++counter))).string();
  // Clears anything left by an earlier process that had the same pid.
  fs::remove_all(workspace_);
  fs::create_directories(workspace_ + "/log");
  port_ = FreePort();
  std::string certs = TestCertDir();
  env_ = {{"QV_WORKSPACE", workspace_},
          {"QV_LISTEN_HOST", "127.0.0.1"},
          {"QV_LISTEN_PORT", std::to_string(port_)},
          {"QV_CERT_FILE", certs + "/cert.pem"},
          {"QV_KEY_FILE", certs + "/key.pem"},
          {"QV_IO_THREADS", "2"},
          {"QV_WORKER_THREADS", "4"},
          {"QV_NOTICE_SECRET", kTestNoticeSecret},
          // A loaded test machine may keep MariaDB longer than a request may wait for it in production; the
          // tests of that limit set their own.
          {"QV_MYSQL_REQUEST_TIMEOUT_MS", "5000"}};
  // Applied after the defaults, so a test's entry for any of the names above replaces that
  // default.
  for (auto& [k, v] : env) env_[k] = v;
}

ServerProcess::~ServerProcess() {
  // Kills only a child that was started and not yet reaped by WaitExit. SIGKILL cannot be caught,
  // and waitpid then reaps the child so no zombie is left.
  if (pid_ > 0 && exit_status_ < 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  std::error_code ec;
  // The error_code form keeps a failed removal from throwing in a destructor.
  fs::remove_all(workspace_, ec);
}

bool ServerProcess::Start() {
  std::string binary = std::string(QV_BINARY_DIR) + "/src/server/tavelund-dsp";
  std::string err_path = workspace_ + "/stderr.txt";
  const pid_t parent = getpid();
  // The argument and environment texts and their pointer arrays are all built before fork, as
  // ExecTexts requires.
  ExecTexts args{{binary}}, environment = EnvironmentWith(env_);
  args.texts.insert(args.texts.end(), args_.begin(), args_.end());
  std::vector<char*> argv = args.Pointers(), envp = environment.Pointers();
  pid_ = fork();
  if (pid_ == 0) {
    // Comes first in the child, before anything that can fail, so the server does not outlive the
    // test process.
    EndWithParent(parent);
    int err_fd = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int null_fd = open("/dev/null", O_RDWR);
    dup2(null_fd, 0);
    dup2(null_fd, 1);
    // The server's standard error goes to stderr.txt in the workspace, which stderr_text() reads
    // and the loop below watches.
    dup2(err_fd, 2);
    execve(binary.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  // Generous: a loaded machine (sanitizers, parallel tests) can take seconds to start a process.
  for (int i = 0; i < 1200; ++i) {
    // WaitExit(0) checks once without waiting. A server that has already exited cannot become
    // ready, so Start gives up at once.
    if (WaitExit(0) >= 0) return false;
    if (stderr_text().find("Server started at") != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  // Reached after 1200 rounds of at least 25 ms each, that is, no start line within at least 30
  // seconds. The child is left running until the destructor kills it.
  return false;
}

int ServerProcess::WaitExit(int timeout_ms) {
  // The status is cached because a child can be reaped only once; later calls return it without
  // waiting.
  if (exit_status_ >= 0) return exit_status_;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      // A death by signal maps to 128 plus the signal number, as shells report it: SIGTERM (15)
      // gives 143.
      exit_status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      return exit_status_;
    }
    // With timeout_ms 0 the deadline has already passed after the first waitpid, so the call polls
    // just once.
    if (std::chrono::steady_clock::now() >= deadline) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

std::string ServerProcess::log_text() const {
  // The bidder's writer thread puts lines down a few milliseconds after they are made: read until the file has
  // stopped growing for a moment.
  std::string text = ReadFile(workspace_ + "/log/dspdefault.log");
  // At most 100 rereads 20 ms apart, so about two seconds when the file keeps growing; after that
  // the last read is returned.
  for (int i = 0; i < 100; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::string again = ReadFile(workspace_ + "/log/dspdefault.log");
    if (again == text) break;
    text = std::move(again);
  }
  return text;
}
std::string ServerProcess::stderr_text() const { return ReadFile(workspace_ + "/stderr.txt"); }

ServerProcess::HttpResult ServerProcess::Curl(const std::string& http_flag, const std::string& method,
                                              const std::string& target, const std::vector<std::string>& extra) {
  // A file of its own per call, so that calls from several threads at once each read their own headers.
  static std::atomic<uint64_t> calls{0};
  // The counter is static, so it is shared by every ServerProcess in the process, not only this
  // one.
  const std::string headers_path = workspace_ + "/curl-headers-" + std::to_string(calls.fetch_add(1)) + ".txt";
  // -s silences progress, -k accepts the self-signed test certificate, and -D writes the received
  // headers to the file. -o - sends the body to standard output, where RunCommand captures it, and
  // --path-as-is keeps ".." segments of the target as written.
  std::vector<std::string> argv{"curl",       "-sk", http_flag, "-X",         method, "-D",
                                headers_path, "-o",  "-",       "--max-time", "20",   "--path-as-is"};
  if (method == "HEAD")
    argv = {"curl", "-sk", http_flag, "-I", "-D", headers_path, "-o", "/dev/null", "--max-time", "20", "--path-as-is"};
  argv.insert(argv.end(), extra.begin(), extra.end());
  argv.push_back(base_url() + target);
  CommandResult r = RunCommand(argv);
  HttpResult result;
  // A HEAD result always has an empty body; its output went to /dev/null.
  result.body = method == "HEAD" ? "" : r.out;
  std::istringstream lines(ReadFile(headers_path));
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Each status line starts a new response (for example after a 100 Continue), so earlier
    // headers are dropped and the last response's headers win.
    if (line.rfind("HTTP/", 0) == 0) {
      result.http_version = line.substr(0, line.find(' '));
      // "HTTP/2 204" gives version "HTTP/2" and status 204; atoi reads the digits after the first
      // space.
      result.status = std::atoi(line.c_str() + line.find(' ') + 1);
      result.headers.clear();
      continue;
    }
    size_t colon = line.find(':');
    // Lines without a colon, such as the blank line that ends the headers, are skipped.
    if (colon == std::string::npos) continue;
    std::string name = line.substr(0, colon);
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    size_t start = line.find_first_not_of(' ', colon + 1);
    // Spaces after the colon are trimmed and the rest is kept; a repeated header keeps its last
    // value.
    result.headers[name] = start == std::string::npos ? "" : line.substr(start);
  }
  std::error_code ec;
  fs::remove(headers_path, ec);
  return result;
}

}  // namespace testsupport
