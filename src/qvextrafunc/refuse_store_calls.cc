/*
 * Tracks the thread's open RefuseStoreCalls scope in a thread-local pointer, so store clients'
 * static calls can find and mark it without being handed it.
 */
#include "qvextrafunc/refuse_store_calls.h"

namespace qvextrafunc {
namespace {

thread_local RefuseStoreCalls* t_scope = nullptr;

}  // namespace

RefuseStoreCalls::RefuseStoreCalls() { t_scope = this; }

RefuseStoreCalls::~RefuseStoreCalls() { t_scope = nullptr; }

bool RefuseStoreCalls::RefuseHere() {
  RefuseStoreCalls* scope = t_scope;
  if (scope == nullptr) return false;
  scope->refused_ = true;
  return true;
}

bool RefuseStoreCalls::RefusedHere() {
  const RefuseStoreCalls* scope = t_scope;
  return scope != nullptr && scope->refused_;
}

}  // namespace qvextrafunc
