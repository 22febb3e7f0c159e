/*
 * Normalizes whichever site the request carries into one view, preferring 3.0 over 2.5. Texts are
 * lower-cased, category lists go through the shared item reader, and flags are copied.
 */
#include "qvtarget/qvsite_target/site_view.h"

#include "qvrule/text_rules.h"
#include "qvtarget/family_rules/family_rules.h"

namespace qvsite_target {
namespace {

using qvfamily_rules::ListItems;
using qvrule::ToLower;

void ReadPublisher(const std::optional<openrtb25::Publisher>& publisher, SiteView& view) {
  // A missing publisher leaves the domain empty and the flag false, so the publisher-domain rule
  // is false.
  if (!publisher) return;
  view.publisher = true;
  view.publisher_domain = ToLower(publisher->Domain);
}

}  // namespace

SiteView ReadSite(const openrtb3::Site* site, const openrtb25::Site* site25) {
  SiteView view;
  if (site != nullptr) {
    view.present = true;
    view.domain = ToLower(site->Domain);
    ReadPublisher(site->Pub, view);
    view.cat = ListItems(site->Cat);
    view.pagecat = ListItems(site->PageCat);
    view.sectioncat = ListItems(site->SecCat);
    view.page = ToLower(site->Page);
    view.ref = ToLower(site->RefPage);
    view.amp = site->Amp;
    view.mobile = site->Mobile;
  } else if (site25 != nullptr) {
    const openrtb25::Inventory& inventory = site25->Inventory;
    view.present = true;
    view.domain = ToLower(inventory.Domain);
    ReadPublisher(inventory.Publisher, view);
    view.cat = ListItems(inventory.Cat);
    view.pagecat = ListItems(inventory.PageCat);
    view.sectioncat = ListItems(inventory.SectionCat);
    view.page = ToLower(site25->Page);
    view.ref = ToLower(site25->Ref);
    view.amp = site25->Amp;
    view.mobile = site25->Mobile;
  }
  return view;
}

}  // namespace qvsite_target
