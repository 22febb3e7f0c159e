/*
 * Builds the DeviceView the device rules compare. It picks one device, lower-cases or trims its
 * texts, writes its numbers as decimal text and rounds its coordinates.
 */
#include "qvtarget/qvdevice_target/device_view.h"

#include <charconv>
#include <cmath>
#include <string>

#include "qvrule/text_rules.h"

namespace qvdevice_target {
namespace {

std::string PlainDecimal(double value) {
  // 400 characters hold any double in fixed notation, whose largest values run past 300 digits.
  // Without a precision argument, to_chars writes the shortest form, so 2.0 gives "2"; any failure
  // gives "0".
  char buffer[400];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  if (result.ec != std::errc()) return "0";
  return std::string(buffer, result.ptr);
}

// For example, 40.7127753 becomes 40.712775, the precision at which the lat-long box is tested.
double RoundSix(double value) { return std::round(value * 1e6) / 1e6; }

}  // namespace

DeviceView ReadDevice(const openrtb3::Device* device, const openrtb25::Device* device25) {
  DeviceView view;
  // The 3.0 device is read through its 2.5 base, so a given 3.0 device wins even when a 2.5 device
  // is also passed.
  const openrtb25::Device* common = device != nullptr ? static_cast<const openrtb25::Device*>(device) : device25;
  if (common == nullptr) return view;
  view.present = true;
  view.ip = common->IP;
  view.ipv6 = qvrule::ToLower(common->IPv6);
  view.ua = std::string(qvrule::TrimSpace(common->UA));
  view.os = qvrule::ToLower(common->OS);
  view.osv = qvrule::ToLower(common->OSVer);
  view.make = qvrule::ToLower(common->Make);
  view.model = qvrule::ToLower(common->Model);
  view.language = qvrule::ToLower(common->Language);
  view.carrier = qvrule::ToLower(common->Carrier);
  view.ifa = qvrule::ToLower(common->IFA);
  view.device_type = std::to_string(device != nullptr ? device->Type : common->DeviceType);
  view.connection_type = std::to_string(common->ConnType);
  view.pxratio = PlainDecimal(common->PxRatio);
  if (common->Geo) {
    const openrtb25::Geo& geo = *common->Geo;
    view.geo = true;
    view.country_lower = qvrule::ToLower(geo.Country);
    view.country_upper = qvrule::ToUpper(geo.Country);
    view.city = qvrule::ToLower(geo.City);
    view.zip = qvrule::ToLower(geo.Zip);
    view.region = geo.Region;
    view.lat = RoundSix(geo.Lat);
    view.lon = RoundSix(geo.Lon);
  }
  return view;
}

}  // namespace qvdevice_target
