/*
 * Tests the device family of limitation rules. Each table row compiles one rule call, judges it
 * through the Commander's rule table against a fresh sample device with an optional change, and
 * compares the verdict with true, false or malformed. The later tests run CheckDeviceCriteria over
 * whole ad lists. They check that a 3.0 device is read before a 2.5 one, that no device keeps no
 * ad, and that cached and freshly compiled programs keep the same ads. TableCodes answers
 * country-code conversion from a fixed map and records every code it is asked, so the country test
 * can count conversions.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "qvrule/program.h"
#include "qvtarget/qvdevice_target/commander.h"
#include "qvtarget/qvdevice_target/device_target.h"
#include "qvtarget/qvdevice_target/os_version.h"
#include "support/store_testing.h"

namespace qvdevice_target {
namespace {

// Country codes from a fixed table, counting the questions asked.
class TableCodes : public qvtables::CountryCodes {
 public:
  // The code is recorded before the lookup, so every call shows in `asked`. The lookup is exact,
  // so only the lowercase keys convert, and any other code gives the empty string.
  std::string Convert(std::string_view alpha3, qvtables::CodeOrigin) const override {
    asked.emplace_back(alpha3);
    auto it = table.find(std::string(alpha3));
    return it == table.end() ? "" : it->second;
  }
  // Values are returned as written, so "gbr" yields lowercase "gb".
  std::map<std::string, std::string> table = {{"usa", "US"}, {"gbr", "gb"}};
  // Mutable so that the const Convert override can append to it.
  mutable std::vector<std::string> asked;
};

// Every row starts from this device. The rows rely on these facts: OS "iOS" with version 14.4.2,
// DeviceType 4, ConnType 2, PxRatio 2.0, a three-letter uppercase country, and a point at -33.86,
// 151.2 that lies inside the box -34..-33 by 150..152.
openrtb25::Device SampleDevice() {
  openrtb25::Device device;
  device.OS = "iOS";
  device.OSVer = "14.4.2";
  device.IP = "1.2.3.4";
  device.IPv6 = "2001:DB8::1";
  // The spaces around the user agent are deliberate. The Useragent rows expect == to match the
  // text without them, while a space in the call value is kept.
  device.UA = " Mozilla/5.0 (iPhone; CPU iPhone OS 14_4, like Mac OS X) ";
  device.Make = "Apple";
  device.Model = "iPhone 13";
  device.Language = "EN";
  device.Carrier = "Verizon";
  device.IFA = "AB-CD";
  device.DeviceType = 4;
  device.ConnType = 2;
  device.PxRatio = 2.0;
  openrtb25::Geo geo;
  geo.Country = "USA";
  geo.Region = "CA";
  geo.City = "Boston";
  geo.Zip = "02101";
  geo.Lat = -33.86;
  geo.Lon = 151.2;
  device.Geo = geo;
  return device;
}

// kMalformed is the verdict when the rule throws MalformedCall rather than returning.
enum class Want { kTrue, kFalse, kMalformed };

struct Case {
  std::string call;
  Want want;
  // Left null, the row runs on the sample device unchanged.
  std::function<void(openrtb25::Device&)> change = nullptr;
};

// The verdict of one call's rule on the device.
Want Evaluate(const std::string& call, const openrtb25::Device& device) {
  // A call that compiles to anything other than one device step makes the row fail here, with
  // kFalse returned, instead of indexing a missing step.
  auto program = qvrule::CompileLimitation(call);
  if (program->steps.size() != 1 || program->steps[0].rule.family != qvrule::Family::kDevice) {
    ADD_FAILURE() << "not one device call: " << call;
    return Want::kFalse;
  }
  TableCodes codes;
  // With no 3.0 device given, the view is read from the 2.5 device.
  const DeviceView view = ReadDevice(nullptr, &device);
  const Commander commander(view, codes);
  try {
    const qvrule::Step& step = program->steps[0];
    // The compiled rule index selects a member-function pointer from kRules. at() throws
    // std::out_of_range for an index past the table, which fails the test.
    return (commander.*Commander::kRules.at(step.rule.index))(step.command) ? Want::kTrue : Want::kFalse;
  } catch (const qvrule::MalformedCall&) {
    return Want::kMalformed;
  }
}

void Check(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    // A fresh device per row keeps one row's change from reaching the next.
    openrtb25::Device device = SampleDevice();
    if (c.change) c.change(device);
    EXPECT_EQ(Evaluate(c.call, device), c.want) << c.call;
  }
}

// Resetting Geo empties the optional. Geo rules then return false before their arguments are
// checked, so even a Latlong call with three bounds gives false rather than malformed.
const auto kNoGeo = [](openrtb25::Device& d) { d.Geo.reset(); };

TEST(DeviceRulesTest, ListRules) {
  // Operators read as follows: =~ means the device value is among the listed values and !~ means
  // it is not. A quoted operator is trimmed, so '!= ' acts as !=. Unknown operators such as ===, =
  // and <> give false, and a missing operator is malformed. An empty OS makes the rule false even
  // under !=. IPv6 accepts == and != but gives false for =~. PxRatio compares as text, so 2.0
  // formats as "2" and only the call value 2 matches. A zero DeviceType or PxRatio still compares,
  // unlike an empty text.
  Check({
      {"MAX_checkClient_Os('Android','iOS',=~)", Want::kTrue},
      {"MAX_checkClient_Os('Android','iOS',!~)", Want::kFalse},
      {"MAX_checkClient_Os(android,'!= ')", Want::kTrue},
      {"MAX_checkClient_Os(ios,===)", Want::kFalse},
      {"MAX_checkClient_Os(ios,=)", Want::kFalse},
      {"MAX_checkClient_Os(ios,<>)", Want::kFalse},
      {"MAX_checkClient_Os(ios)", Want::kMalformed},
      {"MAX_checkClient_Os(ios,!=)", Want::kFalse, [](openrtb25::Device& d) { d.OS.clear(); }},
      {"MAX_checkClient_IPv6(2001:db8::1,==)", Want::kTrue},
      {"MAX_checkClient_IPv6(2001:db8::1,=~)", Want::kFalse},
      {"MAX_checkClient_IPv6(::2,!=)", Want::kTrue},
      {"MAX_checkClient_DeviceType(1,4,==)", Want::kTrue},
      {"MAX_checkClient_DeviceType(0,==)", Want::kTrue, [](openrtb25::Device& d) { d.DeviceType = 0; }},
      {"MAX_checkClient_Connectiontype(2,=~)", Want::kTrue},
      {"MAX_checkClient_Network(verizon, at&t,==)", Want::kTrue},
      {"MAX_checkClient_Manufacture(samsung,!~)", Want::kTrue},
      {"MAX_checkClient_Language(en,==)", Want::kTrue},
      {"MAX_checkClient_PxRatio(2,==)", Want::kTrue},
      {"MAX_checkClient_PxRatio(2.0,==)", Want::kFalse},
      {"MAX_checkClient_PxRatio(1.5,==)", Want::kTrue, [](openrtb25::Device& d) { d.PxRatio = 1.5; }},
      {"MAX_checkClient_PxRatio(0,==)", Want::kTrue, [](openrtb25::Device& d) { d.PxRatio = 0; }},
      {"MAX_checkClient_IFA(ab-cd,==)", Want::kTrue},  // a value with "-" stays whole
      {"MAX_checkGeo_Postalcode('02101', 10002,==)", Want::kTrue},
      {"MAX_checkGeo_Postalcode(02101,==)", Want::kFalse, kNoGeo},
  });
}

// Ip and Useragent take everything before the operator as one value, commas included. Outer quotes
// are removed but spaces are not. The user agent compares case-sensitively, so "mozilla" fails ==.
TEST(DeviceRulesTest, WholeTextRules) {
  Check({
      {"MAX_checkClient_Ip('1.2.3.4',==)", Want::kTrue},
      {"MAX_checkClient_Ip(1.2.3.4,=~)", Want::kTrue},
      {"MAX_checkClient_Ip(1.2.3.4,5.6.7.8,==)", Want::kFalse},  // never one of two addresses
      {"MAX_checkClient_Ip(1.2.3.4,5.6.7.8,!=)", Want::kTrue},
      {"MAX_checkClient_Ip( 1.2.3.4,==)", Want::kFalse},  // not trimmed
      {"MAX_checkClient_Useragent(Mozilla/5.0 (iPhone; CPU iPhone OS 14_4, like Mac OS X),==)", Want::kTrue},
      {"MAX_checkClient_Useragent(mozilla/5.0 (iPhone; CPU iPhone OS 14_4, like Mac OS X),==)", Want::kFalse},
      {"MAX_checkClient_Useragent('Mozilla/5.0 (iPhone; CPU iPhone OS 14_4, like Mac OS X)',!~)", Want::kFalse},
      {"MAX_checkClient_Useragent(Other,!=)", Want::kTrue},
  });
}

// The call is platform|version followed by the operator. The operator reads rule version OP device
// version: ios|10,lt holds for device 11 because 10 < 11, and ge holds for device 9. The operator
// nn needs no version and holds when the device version is empty on a matching platform. An empty
// device version makes lt false, an unknown operator gives false, and a missing version or
// operator is malformed.
TEST(DeviceRulesTest, OsVersion) {
  const auto osv = [](const char* version) { return [version](openrtb25::Device& d) { d.OSVer = version; }; };
  Check({
      {"MAX_checkClient_OsVersion(ios|10,lt)", Want::kTrue, osv("11")},
      {"MAX_checkClient_OsVersion(ios|10,lt)", Want::kFalse, osv("9")},
      {"MAX_checkClient_OsVersion(ios|10,ge)", Want::kTrue, osv("9")},
      {"MAX_checkClient_OsVersion(ios|10,le)", Want::kTrue, osv("10.0")},
      {"MAX_checkClient_OsVersion(ios|10,gt)", Want::kFalse, osv("10")},
      // Dotted versions compare component by component.
      {"MAX_checkClient_OsVersion(ios|10,lt)", Want::kTrue, osv("14.4.2")},
      {"MAX_checkClient_OsVersion(ios|15,gt)", Want::kTrue, osv("14.4.2")},
      {"MAX_checkClient_OsVersion(ios|10,lt)", Want::kTrue, osv("10.3.1")},
      {"MAX_checkClient_OsVersion(ios|10.10,gt)", Want::kTrue, osv("10.9")},
      // A version that is not digits and dots reads as a decimal number, 0 when it is none.
      {"MAX_checkClient_OsVersion(ios|10,ge)", Want::kTrue, osv("10.x")},
      {"MAX_checkClient_OsVersion(ios|9.5,lt)", Want::kFalse, osv("10beta")},  // 10beta reads as 0
      {"MAX_checkClient_OsVersion(ios|5,6,==)", Want::kTrue, osv("5")},
      {"MAX_checkClient_OsVersion(ios|5,6,==)", Want::kFalse, osv("6")},
      {"MAX_checkClient_OsVersion(ios|5,==)", Want::kFalse, osv("5.0")},  // a text comparison
      {"MAX_checkClient_OsVersion(ios|5,!=)", Want::kTrue, osv("5.0")},
      {"MAX_checkClient_OsVersion('IOS',nn)", Want::kTrue, osv("")},
      {"MAX_checkClient_OsVersion(android|5,nn)", Want::kFalse},
      {"MAX_checkClient_OsVersion(ios|10,lt)", Want::kFalse, osv("")},
      {"MAX_checkClient_OsVersion(ios|10,xx)", Want::kFalse},
      {"MAX_checkClient_OsVersion(ios,lt)", Want::kMalformed},
      {"MAX_checkClient_OsVersion(ios|10)", Want::kMalformed},
  });
  // The comparison is numeric, so 9 comes before 10 even though "9" sorts after "10" as text.
  EXPECT_LT(CompareVersions("9", "10"), 0);
  // Leading zeros are ignored and missing components count as 0, so 010.0.0 equals 10.
  EXPECT_EQ(CompareVersions("010.0.0", "10"), 0);
  // Components longer than a 64-bit integer can hold still compare, and a longer version beats its
  // own prefix.
  EXPECT_GT(CompareVersions("99999999999999999999999.1", "99999999999999999999999"), 0);
  EXPECT_EQ(CompareVersions("1..2", "0"), 0);  // not dotted: both read as numbers, 0 and 0
}

// Brand-with-model, City and Region all need country|values in the call, or the call is malformed.
// The country compares case-insensitively, but listed values are not trimmed. A country other than
// the device's makes City and Region false under every operator. Region accepts only =~ and !~ and
// matches CA against US-CA in either direction. An empty region gives false.
TEST(DeviceRulesTest, BrandModelCityAndRegion) {
  // This dereferences Geo, so it is only used on a device that still has one.
  const auto where = [](const char* country, const char* region) {
    return [country, region](openrtb25::Device& d) {
      d.Geo->Country = country;
      d.Geo->Region = region;
    };
  };
  Check({
      {"MAX_checkClient_Mobilebrandwithmodel(apple|iphone 12,iPhone 13,==)", Want::kTrue},
      {"MAX_checkClient_Mobilebrandwithmodel(apple|iphone 12,!~)", Want::kTrue},
      {"MAX_checkClient_Mobilebrandwithmodel(iphone 13,==)", Want::kMalformed},
      {"MAX_checkGeo_City(USA|new york,boston,==)", Want::kTrue},
      {"MAX_checkGeo_City(usa|new york, boston,==)", Want::kFalse},  // " boston" is not trimmed
      {"MAX_checkGeo_City(USA|new york,!~)", Want::kTrue},
      {"MAX_checkGeo_City(GBR|boston,==)", Want::kFalse},
      {"MAX_checkGeo_City(GBR|boston,!=)", Want::kFalse},
      {"MAX_checkGeo_City(boston,==)", Want::kMalformed},
      {"MAX_checkGeo_City(USA|boston,==)", Want::kFalse, kNoGeo},
      {"MAX_checkGeo_Region(USA|CA,NY,=~)", Want::kTrue},
      {"MAX_checkGeo_Region(usa|us-ca,=~)", Want::kTrue},
      {"MAX_checkGeo_Region(USA|CA,=~)", Want::kTrue, where("usa", "US-CA")},
      {"MAX_checkGeo_Region(USA|TX,!~)", Want::kTrue},
      {"MAX_checkGeo_Region(USA|CA,!~)", Want::kFalse},
      {"MAX_checkGeo_Region(GBR|CA,=~)", Want::kFalse},
      {"MAX_checkGeo_Region(GBR|TX,!~)", Want::kFalse},  // another country: false whatever the operator
      {"MAX_checkGeo_Region(USA|CA,==)", Want::kFalse},
      {"MAX_checkGeo_Region(USA|CA,=~)", Want::kFalse, where("USA", "")},
      {"MAX_checkGeo_Region(CA,=~)", Want::kMalformed},
  });
}

// The bounds are latitude min, latitude max, longitude min and longitude max, inclusive, so a box
// of zero size around the exact point holds. For example, an empty first bound reads 0, giving
// latitudes from 0 up to -33, an empty range, so == fails and != holds; reversed longitudes
// 152..150 behave the same way. A non-numeric bound or a missing bound is malformed, and =~ gives
// false.
TEST(DeviceRulesTest, Latlong) {
  Check({
      {"MAX_checkGeo_Latlong(-34,-33,150,152,==)", Want::kTrue},
      {"MAX_checkGeo_Latlong('-34','-33','150','152',==)", Want::kTrue},
      {"MAX_checkGeo_Latlong(-34,-33,150,152,!=)", Want::kFalse},
      {"MAX_checkGeo_Latlong(,-33,150,152,==)", Want::kFalse},  // an empty bound is 0
      {"MAX_checkGeo_Latlong(,-33,150,152,!=)", Want::kTrue},
      {"MAX_checkGeo_Latlong(-34,-33,152,150,==)", Want::kFalse},
      {"MAX_checkGeo_Latlong(-34,-33,152,150,!=)", Want::kTrue},
      {"MAX_checkGeo_Latlong(-33.86,-33.86,151.2,151.2,==)", Want::kTrue},
      {"MAX_checkGeo_Latlong(-34,-33,150,152,=~)", Want::kFalse},
      {"MAX_checkGeo_Latlong(-34,-33,150,==)", Want::kMalformed},
      {"MAX_checkGeo_Latlong(-34,north,150,152,==)", Want::kMalformed},
      {"MAX_checkGeo_Latlong(-34,-33,150,==)", Want::kFalse, kNoGeo},
  });
}

// The country codes of the calls and of the device are each converted at most once for one
// Commander. Six calls ask only usa, gbr and xyz, and the later USA is not asked again. Two-letter
// codes are never passed to Convert.
TEST(DeviceRulesTest, CountryConvertsThreeLetterCodesOncePerPass) {
  TableCodes codes;
  openrtb25::Device device = SampleDevice();
  const DeviceView view = ReadDevice(nullptr, &device);
  const Commander commander(view, codes);
  auto run = [&](const std::string& call) {
    const auto program = qvrule::CompileLimitation(call);
    return commander.MAX_checkGeo_Country(program->steps.at(0).command);
  };
  EXPECT_TRUE(run("MAX_checkGeo_Country(US,GB,=~)"));
  EXPECT_TRUE(run("MAX_checkGeo_Country('gbr', 'USA',=~)"));
  EXPECT_FALSE(run("MAX_checkGeo_Country(USA,!~)"));
  // Country accepts only =~ and !~, so == and != are both false.
  EXPECT_FALSE(run("MAX_checkGeo_Country(US,==)"));
  EXPECT_FALSE(run("MAX_checkGeo_Country(US,!=)"));
  EXPECT_TRUE(run("MAX_checkGeo_Country(xyz,DE,!~)"));  // an unknown code matches nothing
  EXPECT_EQ(codes.asked, (std::vector<std::string>{"usa", "gbr", "xyz"}));

  device.Geo->Country = "XYZ";  // a request code the table does not know makes the rule false
  const DeviceView unknown = ReadDevice(nullptr, &device);
  const auto program = qvrule::CompileLimitation("MAX_checkGeo_Country(xyz,!~)");
  EXPECT_FALSE(Commander(unknown, codes).MAX_checkGeo_Country(program->steps.at(0).command));
}

// The call "x|1,1,1,1,!=" satisfies the argument shape of every device rule, so none can throw.
// With no device, each rule still returns false even under !=.
TEST(DeviceRulesTest, EveryRuleIsFalseWithoutDevice) {
  const openrtb25::Device* none = nullptr;
  const DeviceView view = ReadDevice(nullptr, none);
  TableCodes codes;
  const Commander commander(view, codes);
  for (std::string_view name : qvrule::RuleNames(qvrule::Family::kDevice)) {
    const std::string call = std::string(name) + "(x|1,1,1,1,!=)";
    const auto program = qvrule::CompileLimitation(call);
    const qvrule::Step& step = program->steps.at(0);
    EXPECT_FALSE((commander.*Commander::kRules.at(step.rule.index))(step.command)) << name;
  }
}

// The 3.0 device says Android with Type 7, while the 2.5 sample says iOS with DeviceType 4. Both
// ads are kept only when the 3.0 device is read, and its Type feeds the DeviceType rule. Without
// it, neither ad is kept.
TEST(DevicePassTest, ThreeOhDeviceWinsAndItsTypeIsRead) {
  TableCodes codes;
  openrtb3::Device device3;
  // The cast fills the 3.0 device's openrtb25::Device base from the sample before the 3.0-only
  // changes.
  static_cast<openrtb25::Device&>(device3) = SampleDevice();
  device3.OS = "Android";
  device3.Type = 7;
  const openrtb25::Device device25 = SampleDevice();
  qvgetad::GetAd android, type7;
  android.Placement_id = 1;
  android.Compiledlimitation = "MAX_checkClient_Os(android,==)";
  type7.Placement_id = 2;
  type7.Compiledlimitation = "MAX_checkClient_DeviceType(7,==)";
  EXPECT_EQ(CheckDeviceCriteria(&device3, &device25, {android, type7}, codes).size(), 2u);
  EXPECT_EQ(CheckDeviceCriteria(nullptr, &device25, {android, type7}, codes).size(), 0u);
}

// Every row of the tables above as a one-ad pass, through cached and freshly compiled programs alike.
TEST(DevicePassTest, CachedAndUncachedProgramsAgree) {
  store_testing::LogCapture log;  // malformed calls write their line there
  TableCodes codes;
  const openrtb25::Device device = SampleDevice();
  // Expected kept indices are 0, 1, 3, 5 and 7. Row 1 holds because its Pageurl call belongs to
  // another family. Row 2 fails on its OS. Row 4 is dropped because its three-bound Latlong call
  // is malformed, even though City holds. Row 8, made only of a separator, is dropped while "true"
  // is kept.
  const std::vector<std::string> limitations = {
      "MAX_checkClient_Os(ios,==) and MAX_checkGeo_Country(US,=~)",
      "MAX_checkClient_Os(ios,==) and MAX_checkClient_OsVersion(ios|15,gt) or MAX_checkSite_Pageurl(x,==)",
      "MAX_checkClient_Os(android,==) and broken",
      "MAX_checkClient_Useragent(Mozilla/5.0 (iPhone; CPU iPhone OS 14_4, like Mac OS X),==)",
      "MAX_checkGeo_City(USA|boston,==) and MAX_checkGeo_Latlong(-34,-33,150,==)",
      "MAX_checkClient_Language(en,==) and  MAX_checkClient_Language(de,==)",
      "MAX_checkClient_Language(de,==)",
      "true",
      " or ",
  };
  qvgetad::AdRecords ads;
  for (size_t i = 0; i < limitations.size(); ++i) {
    qvgetad::GetAd ad;
    ad.Ad_id = static_cast<int64_t>(i);
    ad.Placement_id = static_cast<int64_t>(i);
    ad.Compiledlimitation = limitations[i];
    ads.push_back(ad);
  }
  const auto cached = CheckDeviceCriteria(nullptr, &device, ads, codes);
  // The designated initializer turns off the program cache, so every limitation is compiled again
  // for this pass.
  const auto fresh = CheckDeviceCriteria(nullptr, &device, ads, codes, {.cached_programs = false});
  EXPECT_EQ(cached, fresh);
  std::vector<int64_t> kept;
  for (const auto& ad : cached) kept.push_back(ad.Ad_id);
  EXPECT_EQ(kept, (std::vector<int64_t>{0, 1, 3, 5, 7}));
}

}  // namespace
}  // namespace qvdevice_target
