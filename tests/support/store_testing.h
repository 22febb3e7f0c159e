// Shared set-up of the tests that run against the stores of scripts/services.sh.
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "qvlogger/log.h"
#include "settings/settings.h"

namespace store_testing {

// The settings of the stores started for this run. False, with the reason, when scripts/services.sh was not
// started (the caller skips); stores that were started but do not answer fail the tests themselves. A test's
// MySQL calls get the long time limit of the jobs: a loaded test machine may take longer than a request may.
inline bool LoadStoreSettings(settings::Settings& out, std::string& why) {
  if (!std::getenv("QV_REDIS_PORT") || !std::getenv("QV_MONGO_PORT")) {
    why = "no local stores for this run: start scripts/services.sh and source its env file";
    return false;
  }
  if (!settings::LoadFromEnvironment(out, why)) return false;
  out.mysql.request_timeout = out.mysql.io_timeout;
  return true;
}

// A socket listening on a free loopback port, for the tests' stand-in servers: its descriptor, with the port in
// `port`; -1 when it cannot be had.
inline int ListenOnLoopback(int backlog, int& port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, backlog) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    if (fd >= 0) close(fd);
    return -1;
  }
  port = ntohs(address.sin_port);
  return fd;
}

// A socket connected to `port` on loopback; -1 when nothing answers there.
inline int ConnectToLoopback(int port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// A loopback port with nothing listening on it: bound once to learn a free number, then closed.
inline int ClosedPort() {
  int port = 0;
  int fd = ListenOnLoopback(1, port);
  if (fd >= 0) close(fd);
  return port;
}

// Sends the process log to a file of its own for the life of the object.
class LogCapture {
 public:
  LogCapture() {
    static int counter = 0;
    path_ = std::filesystem::temp_directory_path() /
            ("store-test-" + std::to_string(getpid()) + "-" + std::to_string(counter++) + ".log");
    std::string error;
    qvlogger::Open(path_.string(), error);
  }
  ~LogCapture() { std::filesystem::remove(path_); }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  // The messages of the lines written so far, without their date, time and source position.
  std::vector<std::string> Messages() const {
    std::vector<std::string> messages;
    std::ifstream in(path_);
    for (std::string line; std::getline(in, line);) {
      size_t at = line.find(": ", 20);
      messages.push_back(at == std::string::npos ? line : line.substr(at + 2));
    }
    return messages;
  }

  // The whole file, for checking what must never appear in it.
  std::string Text() const {
    std::ifstream in(path_);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
  }

 private:
  std::filesystem::path path_;
};

}  // namespace store_testing
