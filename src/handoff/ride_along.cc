/*
 * Keeps each thread's open ride-alongs as a chain through t_boarding and outer_, so Send unlinks
 * one and the outer one boards again.
 */
#include "handoff/ride_along.h"

namespace handoff {
namespace {

// Null when no ride-along is boarding on this thread.
thread_local RideAlong* t_boarding = nullptr;

}  // namespace

RideAlong::RideAlong() : outer_(t_boarding) { t_boarding = this; }

RideAlong::~RideAlong() {
  Send();
  Collect();
}

RideAlong* RideAlong::Current() { return t_boarding; }

RideAlong::Passenger* RideAlong::Boarded(const void* owner) const {
  for (const auto& [boarded_by, passenger] : passengers_) {
    if (boarded_by == owner) return passenger.get();
  }
  return nullptr;
}

RideAlong::Passenger& RideAlong::Board(const void* owner, std::unique_ptr<Passenger> passenger) {
  passengers_.emplace_back(owner, std::move(passenger));
  return *passengers_.back().second;
}

void RideAlong::Send() {
  if (sent_) return;
  sent_ = true;
  if (t_boarding == this) t_boarding = outer_;
  for (auto& boarded : passengers_) boarded.second->Send();
}

void RideAlong::Collect() {
  // Collect sends first, so calling it alone still keeps the Send-then-Collect order.
  Send();
  if (collected_) return;
  collected_ = true;
  for (auto& boarded : passengers_) boarded.second->Collect();
}

}  // namespace handoff
