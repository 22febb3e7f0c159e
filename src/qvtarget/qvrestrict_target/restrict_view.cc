/*
 * Builds the block-list view by choosing the 3.0 restrictions or the 2.5 record separately for
 * each list, then normalizing the chosen items.
 */
#include "qvtarget/qvrestrict_target/restrict_view.h"

#include "qvtarget/family_rules/family_rules.h"

namespace qvrestrict_target {
namespace {

using List = qvjson::List<std::string>;

// Member pointers let one helper serve bcat, badv and bapp. An empty 3.0 list falls back to the
// 2.5 one, so an empty 3.0 bcat with a 2.5 bcat of ["IAB25"] yields ["iab25"].
std::vector<std::string> Either(const openrtb3::Restrictions* restrictions, const List openrtb3::Restrictions::*list,
                                const openrtb25::Restrictions* restrictions25,
                                const List openrtb25::Restrictions::*list25) {
  if (restrictions != nullptr && !(restrictions->*list).empty()) return qvfamily_rules::ListItems(restrictions->*list);
  if (restrictions25 != nullptr) return qvfamily_rules::ListItems(restrictions25->*list25);
  // With neither record the list is empty, which every block-list rule treats as holding.
  return {};
}

}  // namespace

RestrictView ReadRestrictions(const openrtb3::Restrictions* restrictions,
                              const openrtb25::Restrictions* restrictions25) {
  RestrictView view;
  view.bcat = Either(restrictions, &openrtb3::Restrictions::Bcat, restrictions25, &openrtb25::Restrictions::Bcat);
  view.badv = Either(restrictions, &openrtb3::Restrictions::Badv, restrictions25, &openrtb25::Restrictions::Badv);
  view.bapp = Either(restrictions, &openrtb3::Restrictions::Bapp, restrictions25, &openrtb25::Restrictions::Bapp);
  return view;
}

}  // namespace qvrestrict_target
