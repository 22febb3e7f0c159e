// Starts a private instance of the MongoDB test server (scripts/mongo/server.mjs) on a free port, for tests
// that watch that server itself or must have it to themselves. Stopped with SIGTERM when the object goes.
#pragma once

#include <sys/types.h>

#include <map>
#include <string>

namespace testsupport {

class MongoTestServer {
 public:
  using Env = std::map<std::string, std::string>;
  // `env` adds to the test server's settings (QV_MONGO_KEEP_SECONDS and the like).
  explicit MongoTestServer(Env env = {});
  ~MongoTestServer();
  MongoTestServer(const MongoTestServer&) = delete;
  MongoTestServer& operator=(const MongoTestServer&) = delete;

  // Starts and waits for its ready line. False when it exits or stays silent.
  bool Start();

  pid_t pid() const { return pid_; }
  std::string host() const { return "127.0.0.1:" + std::to_string(port_); }
  const std::string& password() const { return password_; }
  // A libmongoc URI that logs in as the bidder does, with extra "&name=value" options appended.
  std::string Uri(const std::string& options = "") const;
  // What it printed so far (standard output and error together).
  std::string output() const;

 private:
  Env env_;
  std::string password_ = "test-server-password";
  std::string output_path_;
  pid_t pid_ = -1;
  int port_ = 0;
};

// CPU time (user + system) `pid` has used so far, in seconds; negative when it cannot be read.
double ProcessCpuSeconds(pid_t pid);

}  // namespace testsupport
