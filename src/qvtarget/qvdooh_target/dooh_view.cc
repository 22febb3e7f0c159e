/*
 * Copies the DOOH id as sent and, only when a publisher exists, marks it and normalizes its
 * categories.
 */
#include "qvtarget/qvdooh_target/dooh_view.h"

#include "qvtarget/family_rules/family_rules.h"

namespace qvdooh_target {

DoohView ReadDooh(const openrtb3::Dooh& dooh) {
  DoohView view;
  view.id = dooh.ID;
  if (dooh.Pub) {
    view.publisher = true;
    view.pub_cat = qvfamily_rules::ListItems(dooh.Pub->Cat);
  }
  return view;
}

}  // namespace qvdooh_target
