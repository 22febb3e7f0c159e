/*
 * Keeps a per-thread chain of Alongside scopes, each owning passengers keyed by an owner pointer.
 * Send runs once: it makes the enclosing scope current again, if this one still is, and passes
 * Send on. Collect first runs Send, then passes Collect on once.
 */
#include "qvlogger/alongside.h"

namespace qvlogger {
namespace {

thread_local Alongside* t_boarding = nullptr;

}  // namespace

Alongside::Alongside() : outer_(t_boarding) { t_boarding = this; }

Alongside::~Alongside() {
  Send();
  Collect();
}

Alongside* Alongside::Current() { return t_boarding; }

Alongside::Passenger* Alongside::Boarded(const void* owner) const {
  for (const auto& [boarded_by, passenger] : passengers_) {
    // Board does not check for duplicates, so the first passenger boarded by an owner is the one
    // found.
    if (boarded_by == owner) return passenger.get();
  }
  return nullptr;
}

Alongside::Passenger& Alongside::Board(const void* owner, std::unique_ptr<Passenger> passenger) {
  passengers_.emplace_back(owner, std::move(passenger));
  return *passengers_.back().second;
}

void Alongside::Send() {
  if (sent_) return;
  sent_ = true;
  if (t_boarding == this) t_boarding = outer_;
  for (auto& boarded : passengers_) boarded.second->Send();
}

void Alongside::Collect() {
  Send();
  if (collected_) return;
  collected_ = true;
  for (auto& boarded : passengers_) boarded.second->Collect();
}

}  // namespace qvlogger
