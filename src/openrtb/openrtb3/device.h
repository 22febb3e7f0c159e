// The viewer's device and its location.
#pragma once

#include <cstdint>
#include <tuple>

#include "json/fields.h"
#include "openrtb/openrtb25/device.h"

namespace openrtb3 {

// The geo of the 2.5 model, with its 2.5 keys such as "accuracy", "ipservice" and "regionFIPS104".
using Geo = openrtb25::Geo;

// The 2.5 device with its 2.5 keys ("devicetype", "language", "connectiontype"; "os" a text), and AdCOM's
// device "type" ahead of them. It extends the 2.5 record instead of repeating it: its field list is "type"
// followed by the 2.5 device's list, and code that reads a device serves both versions.
struct Device : openrtb25::Device {
  int64_t Type = 0;

  static constexpr auto Fields() {
    using QvSelf = Device;
    return std::tuple_cat(std::tuple{QV_FIELD(Type, "type")}, openrtb25::Device::Fields());
  }
};

}  // namespace openrtb3
