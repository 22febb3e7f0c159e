#include "server/http/queue_deadlines.h"

#include <boost/asio/execution/context.hpp>
#include <boost/asio/execution/outstanding_work.hpp>
#include <boost/asio/prefer.hpp>
#include <boost/asio/query.hpp>

namespace server {
namespace asio = boost::asio;

asio::execution_context::id QueueDeadlines::id;

QueueDeadlines::QueueDeadlines(asio::execution_context& loop) : service(loop) {}

QueueDeadlines& QueueDeadlines::Of(const asio::any_io_executor& executor) {
  return asio::use_service<QueueDeadlines>(asio::query(executor, asio::execution::context));
}

void QueueDeadlines::Add(WaitingRequest& request, const asio::any_io_executor& executor) {
  request.owner_ = this;
  request.previous_ = last_;
  request.next_ = nullptr;
  (last_ ? last_->next_ : first_) = &request;
  last_ = &request;
  if (!timer_) timer_.emplace(asio::prefer(executor, asio::execution::outstanding_work.untracked));
  // An armed timer fires no later than the first deadline, and every later request has a later one. While
  // expiring, the timer is armed once the expired are through.
  if (!armed_ && !expiring_) ArmFor(first_->deadline);
}

void QueueDeadlines::Remove(WaitingRequest& request) {
  if (request.owner_) request.owner_->Unlink(request);
}

void QueueDeadlines::Unlink(WaitingRequest& request) {
  (request.previous_ ? request.previous_->next_ : first_) = request.next_;
  (request.next_ ? request.next_->previous_ : last_) = request.previous_;
  request.owner_ = nullptr;
  request.previous_ = request.next_ = nullptr;
}

// Left armed when the requests it was armed for are answered early: it then fires once for nothing, which
// costs less than cancelling it on every answer.
void QueueDeadlines::ArmFor(std::chrono::steady_clock::time_point deadline) {
  armed_ = true;
  timer_->expires_at(deadline);
  timer_->async_wait([this](const boost::system::error_code& ec) {
    armed_ = false;
    if (!ec) OnTimer();
  });
}

void QueueDeadlines::OnTimer() {
  const auto now = std::chrono::steady_clock::now();
  // Expire may let the request go, and what it answers resumes later on the loop: unlink first, then expire.
  expiring_ = true;
  while (first_ && first_->deadline <= now) {
    WaitingRequest& expired = *first_;
    Unlink(expired);
    expired.Expire();
  }
  expiring_ = false;
  if (first_) ArmFor(first_->deadline);
}

// The loop is going away: its requests are never expired, and the timer goes while the services it uses are
// still there.
void QueueDeadlines::shutdown() {
  while (first_) Unlink(*first_);
  timer_.reset();
  armed_ = false;
}

}  // namespace server
