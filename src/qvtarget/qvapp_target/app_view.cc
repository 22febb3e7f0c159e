#include "qvtarget/qvapp_target/app_view.h"

#include "qvrule/text_rules.h"
#include "qvtarget/family_rules/family_rules.h"

namespace qvapp_target {
namespace {

// Both versions' apps have the same members, the shared ones in an inventory of the version's own type.
template <typename App>
AppView Read(const App& app) {
  AppView view;
  view.present = true;
  if (app.Inventory.Publisher) {
    view.publisher = true;
    view.publisher_domain = qvrule::ToLower(app.Inventory.Publisher->Domain);
  }
  view.cat = qvfamily_rules::ListItems(app.Inventory.Cat);
  view.bundle = app.Bundle;
  view.storeurl = app.StoreURL;
  view.ver = app.Ver;
  return view;
}

}  // namespace

AppView ReadApp(const openrtb3::App* app, const openrtb25::App* app25) {
  if (app != nullptr) return Read(*app);
  if (app25 != nullptr) return Read(*app25);
  return AppView{};
}

}  // namespace qvapp_target
