/*
 * Keeps a per-thread pointer to the open NoStoreWaits scope, so RefuseHere can mark it from
 * anywhere on that thread, and RefusedHere can report the mark.
 */
#include "qvextrafunc/no_store_waits.h"

namespace qvextrafunc {
namespace {

thread_local NoStoreWaits* t_scope = nullptr;

}  // namespace

NoStoreWaits::NoStoreWaits() { t_scope = this; }

NoStoreWaits::~NoStoreWaits() { t_scope = nullptr; }

bool NoStoreWaits::RefuseHere() {
  NoStoreWaits* scope = t_scope;
  // Outside a scope nothing is refused or noted.
  if (scope == nullptr) return false;
  scope->refused_ = true;
  return true;
}

bool NoStoreWaits::RefusedHere() {
  const NoStoreWaits* scope = t_scope;
  return scope != nullptr && scope->refused_;
}

}  // namespace qvextrafunc
