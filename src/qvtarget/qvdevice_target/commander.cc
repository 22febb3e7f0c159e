/*
 * Implements each device and geo rule over one DeviceView. The parsed values of a call are
 * obtained through Command::Prepared from a lambda that cuts and normalises the values text. Plain
 * list rules delegate to Membership or SameText; the OS version, brand-model, country, lat-long,
 * city and region rules read their own value shapes and decide through Decide or by testing the
 * operator directly. Three-letter country codes are converted through CountryCodes and remembered
 * in conversions_ for the life of the commander.
 */
#include "qvtarget/qvdevice_target/commander.h"
#include "json/decimal.h"

#include "qvextrafunc/number.h"
#include "qvrule/text_rules.h"
#include "qvtarget/family_rules/family_rules.h"
#include "qvtarget/qvdevice_target/os_version.h"

namespace qvdevice_target {
namespace {

using qvrule::InList;

using qvfamily_rules::Decide;
using qvfamily_rules::kAnyEquality;
using qvfamily_rules::kMatchOnly;
using qvfamily_rules::kStrictEquality;
using qvfamily_rules::Membership;

qvrule::MalformedCall MissingPipe(const Command& command) {
  return qvrule::MalformedCall("rule call " + command.Name + " has no \"|\" in its values");
}

// The values text cut at "|": at least two pieces, or the call is malformed.
std::vector<std::string_view> TwoParts(const Command& command) {
  std::vector<std::string_view> parts = qvrule::Cut(command.ValuesText(), '|');
  // The thrown MalformedCall makes the pass reject the call's campaign instead of just failing
  // this rule.
  if (parts.size() < 2) throw MissingPipe(command);
  return parts;
}

// A value and a list read from "value|item,item".
struct CountryAndList {
  std::string country;
  std::vector<std::string> list;
};

// A region code without an "XX-" country prefix.
std::string_view WithoutCountryPrefix(std::string_view code) {
  // The prefix is removed only when text follows it: "US-CA" gives "CA", while "US-" is kept as it
  // is.
  if (code.size() > 3 && code[2] == '-') code.remove_prefix(3);
  return code;
}

double Bound(std::string_view text, const Command& command) {
  text = qvrule::TrimSpace(text);
  // An empty or blank bound reads as 0 instead of failing, so "10,,30,40" gives a maximum latitude
  // of 0.
  if (text.empty()) return 0;
  double value = 0;
  if (!qvjson::ParseDecimal(text, value)) {
    throw qvrule::MalformedCall("rule call " + command.Name + " has a bound that is no number");
  }
  return value;
}

}  // namespace

const std::string& Commander::Converted(const std::string& code, qvtables::CodeOrigin origin) const {
  // A linear search over only the codes met so far. The deque keeps every returned reference valid
  // as new entries are appended.
  for (const auto& [from, to] : conversions_) {
    if (from == code) return to;
  }
  // The table's answer is lower-cased so it compares directly with view_.country_lower and with
  // other converted codes.
  conversions_.emplace_back(code, qvrule::ToLower(codes_.Convert(code, origin)));
  return conversions_.back().second;
}

bool Commander::MAX_checkClient_Ip(const Command& command) const {
  return view_.present && qvfamily_rules::SameText(view_.ip, command, false, false);
}

bool Commander::MAX_checkClient_IPv6(const Command& command) const {
  return view_.present && Membership(view_.ipv6, command, kStrictEquality);
}

bool Commander::MAX_checkClient_Os(const Command& command) const {
  return view_.present && Membership(view_.os, command, kAnyEquality);
}

bool Commander::MAX_checkClient_OsVersion(const Command& command) const {
  if (!view_.present) return false;
  struct Values {
    std::string os;       // unquoted and lower-cased, not trimmed
    bool has_versions;    // the values text holds a "|"
    std::string version;  // the first listed version
  };
  const std::string& op = command.Operator();
  // The values text is cut at "|". For example, "ios|14.2,15" gives the os "ios", has_versions
  // true and the version "14.2"; only the first listed version is ever compared.
  const Values& values = command.Prepared<Values>([&] {
    const std::vector<std::string_view> parts = qvrule::Cut(command.ValuesText(), '|');
    return Values{qvrule::ToLower(qvrule::Unquote(parts[0])), parts.size() > 1,
                  parts.size() > 1 ? qvrule::ValueList(parts[1]).front() : std::string()};
  });
  // "nn" compares only the OS name and is tested before the "|" check, so a bare "ios" is a valid
  // "nn" call.
  if (op == "nn") return values.os == view_.os;
  if (!values.has_versions) throw MissingPipe(command);
  // An empty request version makes every operator other than "nn" false, before any comparison is
  // made.
  if (view_.osv.empty() || op.size() != 2) return false;
  if (op == "==") return view_.osv == values.version;
  if (op == "!=") return view_.osv != values.version;
  // The listed version stands on the left: "lt" holds when it is below the request's version.
  const int order = CompareVersions(values.version, view_.osv);
  // For example, with the listed version "14.2" and the request version "15", order is -1, so "lt"
  // holds and "gt" does not.
  if (op == "lt") return order < 0;
  if (op == "gt") return order > 0;
  if (op == "le") return order <= 0;
  if (op == "ge") return order >= 0;
  return false;
}

bool Commander::MAX_checkClient_DeviceType(const Command& command) const {
  return view_.present && Membership(view_.device_type, command, kAnyEquality);
}

bool Commander::MAX_checkClient_Connectiontype(const Command& command) const {
  return view_.present && Membership(view_.connection_type, command, kAnyEquality);
}

bool Commander::MAX_checkClient_Network(const Command& command) const {
  return view_.present && Membership(view_.carrier, command, kAnyEquality);
}

bool Commander::MAX_checkClient_Manufacture(const Command& command) const {
  return view_.present && Membership(view_.make, command, kAnyEquality);
}

bool Commander::MAX_checkClient_Mobilebrandwithmodel(const Command& command) const {
  if (!view_.present) return false;
  const std::string& op = command.Operator();
  // Only the model list after "|" is kept: "apple|iphone,ipad" lists iphone and ipad, which are
  // matched against the lower-cased request model.
  const auto& models = command.Prepared<std::vector<std::string>>([&] {
    return qvrule::ValueList(TwoParts(command)[1]);  // the brand takes no part
  });
  // This is checked after the values are prepared, so a call without its "|" throws even for a
  // request that has no model.
  if (view_.model.empty()) return false;
  return Decide(kAnyEquality, op, [&] { return InList(view_.model, models); });
}

bool Commander::MAX_checkClient_Language(const Command& command) const {
  return view_.present && Membership(view_.language, command, kAnyEquality);
}

bool Commander::MAX_checkClient_PxRatio(const Command& command) const {
  return view_.present && Membership(view_.pxratio, command, kAnyEquality);
}

bool Commander::MAX_checkClient_IFA(const Command& command) const {
  return view_.present && Membership(view_.ifa, command, kAnyEquality);
}

bool Commander::MAX_checkClient_Useragent(const Command& command) const {
  return view_.present && qvfamily_rules::SameText(view_.ua, command, false, true);
}

bool Commander::MAX_checkGeo_Country(const Command& command) const {
  if (!view_.present || !view_.geo) return false;
  const std::string& op = command.Operator();
  // Only "=~" and "!~" can hold, so no other operator costs a conversion.
  if (view_.country_lower.empty() || (op != "=~" && op != "!~")) return false;
  // Only a three-letter request code is converted: "usa" becomes the table's code, lower-cased,
  // while a two-letter code such as "us" is compared as sent.
  const std::string& request = view_.country_lower.size() == 3
                                   ? Converted(view_.country_lower, qvtables::CodeOrigin::kRequest)
                                   : view_.country_lower;
  if (request.empty()) return false;  // a code the table does not know
  return Decide(kMatchOnly, op, [&] {
    for (const std::string& item : command.values) {
      // Three-letter listed items go through the same conversion with the listed origin, so a
      // listed three-letter code can equal a request's two-letter code once both are in table
      // form.
      const std::string& listed = item.size() == 3 ? Converted(item, qvtables::CodeOrigin::kListed) : item;
      if (listed == request) return true;
    }
    return false;
  });
}

bool Commander::MAX_checkGeo_Latlong(const Command& command) const {
  if (!view_.present || !view_.geo) return false;
  struct Box {
    double min_lat, max_lat, min_lon, max_lon;
  };
  const std::string& op = command.Operator();
  // The bounds are read in the order minimum latitude, maximum latitude, minimum longitude,
  // maximum longitude. "10,20,30,40" allows latitudes 10 to 20 and longitudes 30 to 40, and any
  // bounds after the fourth are ignored.
  const Box& box = command.Prepared<Box>([&] {
    const std::string values = qvrule::Unquote(command.ValuesText());
    const std::vector<std::string_view> bounds = qvrule::Cut(values, ',');
    if (bounds.size() < 4) throw qvrule::MalformedCall("rule call " + command.Name + " has fewer than four bounds");
    return Box{Bound(bounds[0], command), Bound(bounds[1], command), Bound(bounds[2], command),
               Bound(bounds[3], command)};
  });
  // Every edge is inclusive, and the test uses the request position rounded to six decimal places
  // by ReadDevice.
  const bool inside =
      box.min_lat <= view_.lat && view_.lat <= box.max_lat && box.min_lon <= view_.lon && view_.lon <= box.max_lon;
  if (op.size() != 2) return false;
  if (op == "==") return inside;
  if (op == "!=") return !inside;
  return false;
}

bool Commander::MAX_checkGeo_City(const Command& command) const {
  if (!view_.present || !view_.geo) return false;
  const std::string& op = command.Operator();
  const CountryAndList& values = command.Prepared<CountryAndList>([&] {
    const std::vector<std::string_view> parts = TwoParts(command);
    // The country is upper-cased to compare with view_.country_upper. The cities are lower-cased
    // before unquoting and cut at "," without trimming, so "US|austin, dallas" lists "austin" and
    // " dallas".
    CountryAndList read{qvrule::ToUpper(qvrule::Unquote(parts[0])), {}};
    const std::string cities = qvrule::Unquote(qvrule::ToLower(parts[1]));
    for (std::string_view city : qvrule::Cut(cities, ',')) read.list.emplace_back(city);  // not trimmed
    return read;
  });
  // A request from another country makes the rule false under every operator, "!=" included.
  if (view_.city.empty() || view_.country_upper != values.country) return false;
  return Decide(kAnyEquality, op, [&] { return InList(view_.city, values.list); });
}

bool Commander::MAX_checkGeo_Postalcode(const Command& command) const {
  return view_.present && view_.geo && Membership(view_.zip, command, kAnyEquality);
}

// The values name a country and its region codes ("USA|CA,NY" or "USA|US-CA"). As in the city rule, a request
// from another country makes the rule false whatever the operator; region codes compare case-blind, each
// without an "XX-" country prefix.
bool Commander::MAX_checkGeo_Region(const Command& command) const {
  if (!view_.present || !view_.geo) return false;
  const std::string& op = command.Operator();
  const CountryAndList& values = command.Prepared<CountryAndList>([&] {
    const std::vector<std::string_view> parts = TwoParts(command);
    CountryAndList read{qvrule::ToUpper(qvrule::Unquote(parts[0])), {}};
    // Each listed code loses its "XX-" prefix, so "US-CA" and "CA" list the same region.
    for (const std::string& code : qvrule::ValueList(parts[1])) read.list.emplace_back(WithoutCountryPrefix(code));
    return read;
  });
  if (view_.region.empty() || op.size() != 2) return false;
  if (view_.country_upper != values.country) return false;
  // The request region is trimmed, stripped of its prefix and then lower-cased: " US-CA " becomes
  // "ca".
  const std::string region = qvrule::ToLower(WithoutCountryPrefix(qvrule::TrimSpace(view_.region)));
  return Decide(kMatchOnly, op, [&] { return InList(region, values.list); });
}

}  // namespace qvdevice_target
