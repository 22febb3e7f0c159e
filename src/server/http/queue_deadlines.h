// The deadlines of the requests that wait for a worker, kept per I/O loop: a request whose wait passes its limit
// is expired on its own loop at once, whether or not a worker frees up. One timer per loop, armed for the
// earliest deadline only, serves every waiting request: a hand-off costs two pointer writes and, on an idle
// loop, one timer wait.
//
// Everything here runs on the loop's one thread: Add and Remove from code running on the loop, Expire from the
// loop's timer. Requests are expired in the order they were added, so all requests on a loop should share one
// wait limit (a later deadline ahead of an earlier one only delays the earlier one until the later passes).
#pragma once

#include <utility>  // before Asio's coroutine headers on g++ 12

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/execution_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <chrono>
#include <optional>

namespace server {

class QueueDeadlines;

// A request waiting for a worker, as its loop's deadlines see it. It must stay alive while it is added; a
// request that is answered before its deadline removes itself (Remove), on the loop.
class WaitingRequest {
 public:
  WaitingRequest() = default;
  WaitingRequest(const WaitingRequest&) = delete;
  WaitingRequest& operator=(const WaitingRequest&) = delete;

  // Its deadline passed while it was added: it has just been removed, and answers now if it can, or is added
  // again with a later deadline (one that it now knows runs from a later start).
  virtual void Expire() = 0;

  std::chrono::steady_clock::time_point deadline;

 protected:
  virtual ~WaitingRequest() = default;

 private:
  friend class QueueDeadlines;
  QueueDeadlines* owner_ = nullptr;  // set while added
  WaitingRequest* previous_ = nullptr;
  WaitingRequest* next_ = nullptr;
};

// The deadlines of one I/O loop: an execution context service, made on first use and gone with its loop.
class QueueDeadlines : public boost::asio::execution_context::service {
 public:
  static boost::asio::execution_context::id id;

  explicit QueueDeadlines(boost::asio::execution_context& loop);
  ~QueueDeadlines() override = default;

  // The deadlines of the loop that runs `executor`.
  static QueueDeadlines& Of(const boost::asio::any_io_executor& executor);

  // Watches `request` until its deadline (expiring it then) or until it is removed.
  void Add(WaitingRequest& request, const boost::asio::any_io_executor& executor);
  // Stops watching `request`; nothing when it is not added (already expired, or its loop has stopped).
  static void Remove(WaitingRequest& request);

 private:
  void shutdown() override;
  void Unlink(WaitingRequest& request);
  void ArmFor(std::chrono::steady_clock::time_point deadline);
  void OnTimer();

  WaitingRequest* first_ = nullptr;  // the earliest deadline
  WaitingRequest* last_ = nullptr;
  std::optional<boost::asio::steady_timer> timer_;  // made with the first request's executor
  bool armed_ = false;                              // a wait is pending: it fires no later than first_'s deadline
  bool expiring_ = false;                           // OnTimer is expiring requests (and arms the timer after)
};

}  // namespace server
