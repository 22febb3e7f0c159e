// The rule families of the limitation language and the exact names of their rules.
//
// Every rule name belongs to exactly one family; names are matched whole, exactly and case-sensitively, so a
// name with a blank before it, an empty name or a name that no family owns belongs to none and passes
// everywhere. Each family's list is one X-macro: the engine expands it into its name table, and the family
// expands the same list into the dispatch table of its `Commander`, whose rule operations bear these names.
// A family whose rules are not built yet still owns its names; its calls pass until its pass runs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace qvrule {

#define QV_DEVICE_RULES(X)                \
  X(MAX_checkClient_Ip)                   \
  X(MAX_checkClient_IPv6)                 \
  X(MAX_checkClient_Os)                   \
  X(MAX_checkClient_OsVersion)            \
  X(MAX_checkClient_DeviceType)           \
  X(MAX_checkClient_Connectiontype)       \
  X(MAX_checkClient_Network)              \
  X(MAX_checkClient_Manufacture)          \
  X(MAX_checkClient_Mobilebrandwithmodel) \
  X(MAX_checkClient_Language)             \
  X(MAX_checkClient_PxRatio)              \
  X(MAX_checkClient_IFA)                  \
  X(MAX_checkClient_Useragent)            \
  X(MAX_checkGeo_Country)                 \
  X(MAX_checkGeo_Latlong)                 \
  X(MAX_checkGeo_City)                    \
  X(MAX_checkGeo_Postalcode)              \
  X(MAX_checkGeo_Region)

#define QV_SITE_RULES(X)                 \
  X(MAX_checkClient_Domain)              \
  X(MAX_checkClient_PubDomain)           \
  X(MAX_checkClient_SiteAmp)             \
  X(MAX_checkClient_SiteCategory)        \
  X(MAX_checkClient_SiteMobile)          \
  X(MAX_checkClient_SitePageCategory)    \
  X(MAX_checkClient_SiteSectionCategory) \
  X(MAX_checkSite_Pageurl)               \
  X(MAX_checkSite_Referingpage)

#define QV_APP_RULES(X)           \
  X(MAX_checkClient_AppCategory)  \
  X(MAX_checkClient_AppPubDomain) \
  X(MAX_checkClient_AppStoreUrl)  \
  X(MAX_checkClient_AppVersion)   \
  X(MAX_checkClient_Appid)

#define QV_DOOH_RULES(X)    \
  X(MAX_checkClient_DoohID) \
  X(MAX_checkClient_DoohPubCat)

#define QV_AUDIENCE_RULES(X) X(MAX_checkClient_Segment)

#define QV_DATA_RULES(X) X(MAX_checkClient_Dataname)

#define QV_SEGMENT_RULES(X)      \
  X(MAX_checkClient_Segmentname) \
  X(MAX_checkClient_Segmentvalue)

#define QV_USER_RULES(X)     \
  X(MAX_checkClient_Gender)  \
  X(MAX_checkClient_useryob) \
  X(MAX_checkClient_Consent) \
  X(MAX_checkClient_Buyeruid)

#define QV_REGS_RULES(X) X(MAX_checkClient_Regcoppa)

#define QV_RESTRICT_RULES(X)           \
  X(MAX_checkClient_BlockedCategory)   \
  X(MAX_checkClient_BlockedAdvertiser) \
  X(MAX_checkClient_BlockedApps)

#define QV_SOURCE_RULES(X)    \
  X(MAX_checkClient_Exchange) \
  X(MAX_checkClient_SourceTid)

#define QV_EXT_RULES(X)     \
  X(MAX_checkClient_Adstxt) \
  X(MAX_checkClient_SSP)

#define QV_METRIC_RULES(X) X(MAX_checkClient_Vendor)

// The ten targeting families, then the three filters that run the same engine.
enum class Family : uint8_t {
  kDevice,
  kSite,
  kApp,
  kDooh,
  kAudience,
  kData,
  kSegment,
  kUser,
  kRegs,
  kRestrict,
  kSource,
  kExt,
  kMetric,
};
inline constexpr size_t kFamilyCount = 13;

// How a family parses its calls. Every family divides a call's arguments at the last comma; the device family
// alone reads calls that mention its user-agent rule with the bracket-tolerant parser (command.h).
enum class CallSyntax : uint8_t { kPlain, kUserAgent };

CallSyntax SyntaxOf(Family family);

// A rule as the engine knows it: its family and its position in that family's list.
struct RuleRef {
  Family family;
  uint16_t index;
};

// The rule named exactly `name`, or none.
std::optional<RuleRef> FindRule(std::string_view name);

// The names of `family`'s rules, in list order.
std::span<const std::string_view> RuleNames(Family family);

}  // namespace qvrule
