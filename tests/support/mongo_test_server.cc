/*
 * Runs a node script as a child process, with default credentials plus env_ in its environment.
 * Its stdout and stderr go to a log file unique to this object, and Start polls that file for the
 * ready line to learn the port. The destructor terminates and reaps the child and removes the log.
 * ProcessCpuSeconds reads a process's CPU time from /proc.
 */
#include "support/mongo_test_server.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "support/server_process.h"

namespace testsupport {

MongoTestServer::MongoTestServer(Env env) : env_(std::move(env)) {
  // The pid together with the counter keeps log paths apart within one process and across test
  // processes running at once.
  static int counter = 0;
  output_path_ = (std::filesystem::temp_directory_path() /
                  ("qv-mongo-" + std::to_string(getpid()) + "-" + std::to_string(++counter) + ".log"))
                     .string();
}

MongoTestServer::~MongoTestServer() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  std::error_code ec;
  std::filesystem::remove(output_path_, ec);
}

bool MongoTestServer::Start() {
  std::string script = std::string(QV_SOURCE_DIR) + "/scripts/mongo/server.mjs";
  const pid_t parent = getpid();
  Env overrides{
      {"QV_MONGO_PASSWORD", password_}, {"QV_MONGO_USER", "Tavelund_DSP"}, {"QV_MONGO_AUTH_SOURCE", "Tavelund_DSP"}};
  // env_ is applied last, so a test can replace any default.
  for (const auto& [name, value] : env_) overrides[name] = value;
  ExecTexts args{{"node", script, "0"}}, environment = EnvironmentWith(overrides);
  std::vector<char*> argv = args.Pointers(), envp = environment.Pointers();
  pid_ = fork();
  if (pid_ == 0) {
    EndWithParent(parent);
    // The child reads stdin from /dev/null and writes both output streams to the log Start reads;
    // exit status 127 means exec failed.
    int out_fd = open(output_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int null_fd = open("/dev/null", O_RDONLY);
    dup2(null_fd, 0);
    dup2(out_fd, 1);
    dup2(out_fd, 2);
    execvpe("node", argv.data(), envp.data());
    _exit(127);
  }
  const std::string ready = "ready on 127.0.0.1:";
  // Up to 1200 checks 25 ms apart, about 30 seconds. A child that has exited ends the wait with
  // pid_ set to -1, so the destructor sends it no signal.
  for (int i = 0; i < 1200; ++i) {
    if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
      pid_ = -1;
      return false;
    }
    std::string text = output();
    size_t at = text.find(ready);
    if (at != std::string::npos && text.find('\n', at) != std::string::npos) {
      port_ = std::atoi(text.c_str() + at + ready.size());
      return port_ > 0;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  return false;
}

std::string MongoTestServer::Uri(const std::string& options) const {
  return "mongodb://Tavelund_DSP:" + password_ + "@" + host() +
         "/?authSource=Tavelund_DSP&authMechanism=SCRAM-SHA-1&directConnection=true" + options;
}

std::string MongoTestServer::output() const {
  std::ifstream in(output_path_, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

double ProcessCpuSeconds(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The command name (field 2) may hold blanks; the fields after its closing parenthesis start at the
  // state (field 3), so utime and stime (fields 14 and 15) are the 12th and 13th of them.
  size_t close = stat.rfind(')');
  // A missing or unreadable stat file gives -1.
  if (close == std::string::npos) return -1;
  std::istringstream fields(stat.substr(close + 2));
  std::string skip;
  for (int i = 0; i < 11; ++i) fields >> skip;
  long long user = 0, system = 0;
  if (!(fields >> user >> system)) return -1;
  // Converts clock ticks to seconds: 250 ticks at 100 ticks per second is 2.5 s.
  return static_cast<double>(user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

}  // namespace testsupport
