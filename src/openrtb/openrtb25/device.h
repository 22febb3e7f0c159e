// The viewer's device and its location.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "json/fields.h"
#include "json/raw_json.h"

namespace openrtb25 {

// "regionFIPS104" is written with capitals; the standard's all-lower-case key matches it when decoding.
struct Geo {
  // Lat and Lon take any JSON number; on encode they follow the writer's shortest round-trip form,
  // so 51.5 stays "51.5" and 1e-7 is written "1e-7".
  double Lat = 0;
  double Lon = 0;
  // Integer members reject a JSON fraction such as 1.5, or an out-of-range number, with
  // kTypeMismatch rather than truncating it.
  int64_t Type = 0;
  int64_t Accuracy = 0;
  int64_t LastFix = 0;
  int64_t IPService = 0;
  std::string Country;
  std::string Region;
  std::string RegionFIPS104;
  std::string Metro;
  std::string City;
  std::string Zip;
  // Signed, so a negative offset such as -300 is held as it is.
  int64_t UTCOffset = 0;
  // Kept as qvjson::RawJson, not a typed record, so its inner members are not mapped to fields
  // here.
  qvjson::RawJson Ext;

  // Every member has a QV_FIELD entry, so none is dropped between decode and the written copy.
  QV_RECORD_FIELDS(Geo,
                   QV_FIELD(Lat, "lat"),
                   QV_FIELD(Lon, "lon"),
                   QV_FIELD(Type, "type"),
                   QV_FIELD(Accuracy, "accuracy"),
                   QV_FIELD(LastFix, "lastfix"),
                   QV_FIELD(IPService, "ipservice"),
                   QV_FIELD(Country, "country"),
                   QV_FIELD(Region, "region"),
                   QV_FIELD(RegionFIPS104, "regionFIPS104"),
                   QV_FIELD(Metro, "metro"),
                   QV_FIELD(City, "city"),
                   QV_FIELD(Zip, "zip"),
                   QV_FIELD(UTCOffset, "utcoffset"),
                   QV_FIELD(Ext, "ext"))
};

struct Device {
  std::string UA;
  // std::optional keeps an absent "geo" apart from a Geo whose members are all defaults.
  std::optional<openrtb25::Geo> Geo;
  int64_t DNT = 0;
  int64_t LMT = 0;
  std::string IP;
  std::string IPv6;
  int64_t DeviceType = 0;
  std::string Make;
  std::string Model;
  std::string OS;
  std::string OSVer;
  std::string HwVer;
  int64_t H = 0;
  int64_t W = 0;
  int64_t PPI = 0;
  // A double, unlike the size members around it, so a ratio such as 2.625 keeps its fraction.
  double PxRatio = 0;
  int64_t JS = 0;
  int64_t GeoFetch = 0;
  std::string FlashVer;
  std::string Language;
  std::string Carrier;
  std::string MCCMNC;
  int64_t ConnType = 0;
  std::string IFA;
  std::string IDSHA1;
  std::string IDMD5;
  std::string PIDSHA1;
  std::string PIDMD5;
  std::string MacSHA1;
  std::string MacMD5;
  qvjson::RawJson Ext;

  // Several members differ from their keys: OSVer is "osv", HwVer is "hwv", ConnType is
  // "connectiontype", and the ID members carry a "d" before their key, e.g. IDSHA1 is "didsha1"
  // and PIDMD5 is "dpidmd5".
  QV_RECORD_FIELDS(Device,
                   QV_FIELD(UA, "ua"),
                   QV_FIELD(Geo, "geo"),
                   QV_FIELD(DNT, "dnt"),
                   QV_FIELD(LMT, "lmt"),
                   QV_FIELD(IP, "ip"),
                   QV_FIELD(IPv6, "ipv6"),
                   QV_FIELD(DeviceType, "devicetype"),
                   QV_FIELD(Make, "make"),
                   QV_FIELD(Model, "model"),
                   QV_FIELD(OS, "os"),
                   QV_FIELD(OSVer, "osv"),
                   QV_FIELD(HwVer, "hwv"),
                   QV_FIELD(H, "h"),
                   QV_FIELD(W, "w"),
                   QV_FIELD(PPI, "ppi"),
                   QV_FIELD(PxRatio, "pxratio"),
                   QV_FIELD(JS, "js"),
                   QV_FIELD(GeoFetch, "geofetch"),
                   QV_FIELD(FlashVer, "flashver"),
                   QV_FIELD(Language, "language"),
                   QV_FIELD(Carrier, "carrier"),
                   QV_FIELD(MCCMNC, "mccmnc"),
                   QV_FIELD(ConnType, "connectiontype"),
                   QV_FIELD(IFA, "ifa"),
                   QV_FIELD(IDSHA1, "didsha1"),
                   QV_FIELD(IDMD5, "didmd5"),
                   QV_FIELD(PIDSHA1, "dpidsha1"),
                   QV_FIELD(PIDMD5, "dpidmd5"),
                   QV_FIELD(MacSHA1, "macsha1"),
                   QV_FIELD(MacMD5, "macmd5"),
                   QV_FIELD(Ext, "ext"))
};

}  // namespace openrtb25
