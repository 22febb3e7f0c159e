// How long a MySQL call may wait for the server, chosen by the thread that makes it.
//
// A call made while answering a request (a bid, a tracking call) waits at most `request_timeout`, connecting
// included: a stalled server must cost a request a fraction of a second, after which the back-off answers the
// next calls at once. The roll-up jobs run statements that legitimately take seconds; inside a JobTimeLimit
// scope a thread's calls get the jobs' limits instead (`connect_timeout` to connect, `io_timeout` for each call).
//
//   void RollUp() {
//     qvdb::JobTimeLimit long_calls;  // this thread's MySQL calls get the jobs' limits until the scope ends
//     ...
//   }
#pragma once

#include <chrono>

#include "settings/settings.h"

namespace qvdb {

class JobTimeLimit {
 public:
  JobTimeLimit();
  ~JobTimeLimit();
  JobTimeLimit(const JobTimeLimit&) = delete;
  JobTimeLimit& operator=(const JobTimeLimit&) = delete;

  // Whether the calling thread is in a scope.
  static bool Here();

 private:
  bool outer_;  // whether the thread was in a scope already
};

struct CallLimits {
  std::chrono::milliseconds connect;  // opening a connection: the TCP connect and the handshake
  std::chrono::milliseconds call;     // one call on an open connection, from its first write to its last read
};

// The limits of a call made on the calling thread now.
CallLimits LimitsHere(const settings::MysqlSettings& settings);

}  // namespace qvdb
