// The request texts the device and geo rules compare, read once per pass from the pass's device and put in the
// form the rules compare them in.
#pragma once

#include <string>

#include "openrtb/openrtb25/device.h"
#include "openrtb/openrtb3/device.h"

namespace qvdevice_target {

struct DeviceView {
  bool present = false;  // no device: every rule is false
  std::string ip;        // as sent
  std::string ipv6;      // lower-cased, as every text below unless noted
  std::string ua;        // trimmed, case kept
  std::string os;
  std::string osv;
  std::string make;
  std::string model;
  std::string language;
  std::string carrier;
  std::string ifa;
  std::string device_type;      // decimal; 3.0 "type", 2.5 "devicetype"; "0" when absent
  std::string connection_type;  // decimal
  std::string pxratio;          // shortest plain decimal: 2.0 gives "2"

  bool geo = false;  // no geo: every geo rule is false
  std::string country_lower;
  std::string country_upper;
  std::string city;
  std::string zip;
  std::string region;  // as sent
  double lat = 0;      // rounded to six decimal places
  double lon = 0;
};

// The 3.0 device when given, else the 2.5 device; neither gives a view that is not present.
DeviceView ReadDevice(const openrtb3::Device* device, const openrtb25::Device* device25);

}  // namespace qvdevice_target
