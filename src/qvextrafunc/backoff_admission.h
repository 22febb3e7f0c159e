// A store call admitted by the back-off (store_backoff.h) on its caller's thread that goes out a little later, in
// a group of calls run by another thread (qvlogger/grouped_calls.h).
//
//   Admission admission = AdmitForGroup(backoff);      // caller: refused calls fail at once, as always
//   ...hand the call over...
//   if (!StillAdmitted(backoff, admission)) fail it;    // group thread, right before the round trip
//
// The caller asks Admit exactly as a call of its own would, so the back-off sees the same calls. Between the two
// steps the store may fail under an earlier group: a call admitted while the store was healthy then fails at
// once instead of waiting out a second time limit on a store that has just shown it is down; the probe (a
// call admitted during a back-off) goes out all the same.
#pragma once

#include "qvextrafunc/store_backoff.h"

namespace qvextrafunc {

struct Admission {
  bool admitted = false;
  bool probe = false;  // admitted while the store was backing off
};

inline Admission AdmitForGroup(StoreBackoff& backoff) {
  const bool backing_off = backoff.BackingOff();
  if (!backoff.Admit()) return {};
  return {.admitted = true, .probe = backing_off};
}

inline bool StillAdmitted(const StoreBackoff& backoff, const Admission& admission) {
  return admission.admitted && (admission.probe || !backoff.BackingOff());
}

}  // namespace qvextrafunc
