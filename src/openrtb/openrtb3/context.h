// The request's context: regulations, restrictions, the inventory (site, app or out-of-home screen), the user
// and the device.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "json/fields.h"
#include "json/list.h"
#include "json/raw_json.h"
#include "openrtb/openrtb25/user.h"
#include "openrtb/openrtb3/device.h"
#include "openrtb/openrtb3/inventory.h"

namespace openrtb3 {

// "us_privacy" added.
struct Regulations {
  int64_t GDPR = 0;
  int64_t Coppa = 0;
  // Held under the key "us_privacy".
  std::string CCPA;
  qvjson::RawJson Ext;

  QV_RECORD_FIELDS(Regulations,
                   QV_FIELD(GDPR, "gdpr"),
                   QV_FIELD(Coppa, "coppa"),
                   QV_FIELD(CCPA, "us_privacy"),
                   QV_FIELD(Ext, "ext"))
};

struct Restrictions {
  int64_t Cattax = 0;
  qvjson::List<std::string> Bcat;
  qvjson::List<std::string> Badv;
  qvjson::List<std::string> Bapp;
  qvjson::List<int64_t> Battr;
  qvjson::RawJson Ext;

  QV_RECORD_FIELDS(Restrictions,
                   QV_FIELD(Cattax, "cattax"),
                   QV_FIELD(Bcat, "bcat"),
                   QV_FIELD(Badv, "badv"),
                   QV_FIELD(Bapp, "bapp"),
                   QV_FIELD(Battr, "battr"),
                   QV_FIELD(Ext, "ext"))
};

// The user of the 2.5 model, with "consent", "buyerid" and "customdata" directly in the user object.
using User = openrtb25::User;

// Nothing in this record keeps site, app and dooh from all being present at once.
struct Context {
  std::optional<Regulations> Regs;
  std::optional<openrtb3::Restrictions> Restrictions;
  // The flat AdCOM-shaped site, whereas App below has the 2.5 shape with embedded members, so the
  // "site" and "app" objects of one request differ in layout.
  std::optional<openrtb3::Site> Site;
  // The 2.5 user record: "consent", "buyerid" and "customdata" are read from the user object
  // itself.
  std::optional<openrtb3::User> User;
  // The 3.0 device reads "type" ahead of all the 2.5 device keys.
  std::optional<openrtb3::Device> Device;
  std::optional<openrtb3::App> App;
  std::optional<openrtb3::Dooh> Dooh;

  QV_RECORD_FIELDS(Context,
                   QV_FIELD(Regs, "regs"),
                   QV_FIELD(Restrictions, "restrictions"),
                   QV_FIELD(Site, "site"),
                   QV_FIELD(User, "user"),
                   QV_FIELD(Device, "device"),
                   QV_FIELD(App, "app"),
                   QV_FIELD(Dooh, "dooh"))
};

}  // namespace openrtb3
