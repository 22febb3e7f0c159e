// A scope that refuses the calling thread's store calls before they leave, for work that must not wait for a
// store: an I/O thread trying to answer a request there before it hands the request to a worker.
//
//   qvextrafunc::RefuseStoreCalls refusing;
//   Answer answer = Compute();                 // a store call in here is refused at once (store_backoff.h)
//   if (refusing.Refused()) return Hand(...);  // drop what was made and run it again where waiting is allowed
//
// While a scope is open on a thread, every call of that thread that would go to MySQL, Redis or MongoDB is refused
// before it leaves, as a call to a store that is backing off is, and the refusal is noted in the scope. What
// the work made after a refusal is built on that failed call, so the caller drops it; nothing about the store
// changes (no back-off starts, no probe runs). Scopes do not nest.
#pragma once

namespace qvextrafunc {

class RefuseStoreCalls {
 public:
  RefuseStoreCalls();
  ~RefuseStoreCalls();
  RefuseStoreCalls(const RefuseStoreCalls&) = delete;
  RefuseStoreCalls& operator=(const RefuseStoreCalls&) = delete;

  // Whether some store call was refused since the scope opened.
  bool Refused() const { return refused_; }

  // For the stores' clients, before a call leaves: true (and noted) when the calling thread is in a scope.
  static bool RefuseHere();
  // Whether the calling thread is in a scope that has refused a call already: work that is bound to be dropped
  // may stop early.
  static bool RefusedHere();

 private:
  bool refused_ = false;
};

}  // namespace qvextrafunc
