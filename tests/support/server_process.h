// Starts the built bidder binary for end-to-end tests: a private workspace with its log folder, the test
// certificate, a free port, a notice secret, and the environment given. Talks to it with the curl and openssl
// command-line tools.
#pragma once

#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

namespace testsupport {

struct CommandResult {
  int exit_status = -1;
  std::string out;  // standard output
  std::string err;  // standard error
};

// Runs argv (no shell) and collects its output. `input` goes to its standard input.
CommandResult RunCommand(const std::vector<std::string>& argv, const std::string& input = "");

// Folder holding cert.pem and key.pem for tests ($QV_TEST_CERT_DIR, else made on first use).
std::string TestCertDir();

// For a child between fork and exec: it is sent SIGTERM when the test process that started it ends, so that a
// test that crashes or aborts leaves no server behind. `parent` is the test process's pid, read before the fork.
void EndWithParent(pid_t parent);

// What a child started with fork and exec is given, made before the fork: the child of a process with other
// threads must not allocate (another thread may have held the allocator's lock at the fork, and under ASan the
// child then waits for it forever). `texts` stay put while the pointers are used.
struct ExecTexts {
  std::vector<std::string> texts;
  std::vector<char*> Pointers();  // each text's, then a null
};
// This process's environment with `overrides` laid over it, as "NAME=value" texts.
ExecTexts EnvironmentWith(const std::map<std::string, std::string>& overrides);

// A free TCP port on 127.0.0.1 at the time of the call.
int FreePort();

// The notice secret every ServerProcess signs its notice and click URLs with, unless `env` sets another.
inline constexpr const char* kTestNoticeSecret = "test-notice-secret";

class ServerProcess {
 public:
  // `env` adds to or overrides the test environment. `args` are extra command-line arguments.
  explicit ServerProcess(std::map<std::string, std::string> env = {}, std::vector<std::string> args = {});
  ~ServerProcess();
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  // Starts and waits until the start line appears or the process ends. True when it is serving.
  bool Start();
  // Waits for the process to end (up to `timeout_ms`); returns its exit status or -1.
  int WaitExit(int timeout_ms);

  int port() const { return port_; }
  pid_t pid() const { return pid_; }
  std::string base_url() const { return "https://127.0.0.1:" + std::to_string(port_); }
  const std::string& workspace() const { return workspace_; }
  // The log file once it has stopped growing for a moment (lines reach it a few milliseconds after they are made).
  std::string log_text() const;
  std::string stderr_text() const;

  struct HttpResult {
    int status = 0;
    std::string body;
    std::map<std::string, std::string> headers;  // lower-case names, last value wins
    std::string http_version;
  };
  // curl with `http_flag` ("--http1.1" or "--http2") and extra arguments against base_url() + target.
  HttpResult Curl(const std::string& http_flag, const std::string& method, const std::string& target,
                  const std::vector<std::string>& extra = {});

 private:
  std::map<std::string, std::string> env_;
  std::vector<std::string> args_;
  std::string workspace_;
  int port_ = 0;
  pid_t pid_ = -1;
  int exit_status_ = -1;
};

}  // namespace testsupport
