/*
 * Builds the engine's name tables from the family X-macros and answers lookups over them. Each
 * family macro expands into an array of its rule names as text, and kLists gathers those arrays in
 * Family order. FindRule reaches any name through one hash index built from kLists on its first
 * call. RuleNames hands out a family's array as a span.
 */
#include "qvrule/rule_names.h"

#include <algorithm>
#include <array>
#include <string>
#include <unordered_map>

namespace qvrule {
namespace {

// Stringizes each listed name, so X(MAX_checkClient_SSP) yields the text MAX_checkClient_SSP; the
// trailing comma lets the expansion fill an array initializer.
#define QV_RULE_NAME(name) std::string_view(#name),
constexpr std::string_view kDevice[] = {QV_DEVICE_RULES(QV_RULE_NAME)};
constexpr std::string_view kSite[] = {QV_SITE_RULES(QV_RULE_NAME)};
constexpr std::string_view kApp[] = {QV_APP_RULES(QV_RULE_NAME)};
constexpr std::string_view kDooh[] = {QV_DOOH_RULES(QV_RULE_NAME)};
constexpr std::string_view kAudience[] = {QV_AUDIENCE_RULES(QV_RULE_NAME)};
constexpr std::string_view kData[] = {QV_DATA_RULES(QV_RULE_NAME)};
constexpr std::string_view kSegment[] = {QV_SEGMENT_RULES(QV_RULE_NAME)};
constexpr std::string_view kUser[] = {QV_USER_RULES(QV_RULE_NAME)};
constexpr std::string_view kRegs[] = {QV_REGS_RULES(QV_RULE_NAME)};
constexpr std::string_view kRestrict[] = {QV_RESTRICT_RULES(QV_RULE_NAME)};
constexpr std::string_view kSource[] = {QV_SOURCE_RULES(QV_RULE_NAME)};
constexpr std::string_view kExt[] = {QV_EXT_RULES(QV_RULE_NAME)};
constexpr std::string_view kMetric[] = {QV_METRIC_RULES(QV_RULE_NAME)};
#undef QV_RULE_NAME

struct NameList {
  const std::string_view* names;
  size_t count;
};

// In the order of the Family enumeration.
constexpr std::array<NameList, kFamilyCount> kLists = {{
    {kDevice, std::size(kDevice)},
    {kSite, std::size(kSite)},
    {kApp, std::size(kApp)},
    {kDooh, std::size(kDooh)},
    {kAudience, std::size(kAudience)},
    {kData, std::size(kData)},
    {kSegment, std::size(kSegment)},
    {kUser, std::size(kUser)},
    {kRegs, std::size(kRegs)},
    {kRestrict, std::size(kRestrict)},
    {kSource, std::size(kSource)},
    {kExt, std::size(kExt)},
    {kMetric, std::size(kMetric)},
}};

using NameIndex = std::unordered_map<std::string_view, RuleRef>;

// Walks the families in enumeration order. emplace keeps the first entry for a name, so a name
// listed twice would resolve to its earlier family. For kExt, MAX_checkClient_SSP becomes {kExt,
// 1}.
NameIndex BuildIndex() {
  NameIndex index;
  for (size_t f = 0; f < kFamilyCount; ++f) {
    for (size_t i = 0; i < kLists[f].count; ++i) {
      index.emplace(kLists[f].names[i], RuleRef{static_cast<Family>(f), static_cast<uint16_t>(i)});
    }
  }
  return index;
}

}  // namespace

CallSyntax SyntaxOf(Family family) { return family == Family::kDevice ? CallSyntax::kUserAgent : CallSyntax::kPlain; }

std::optional<RuleRef> FindRule(std::string_view name) {
  // Built once, on the first call, and shared by every later call.
  static const NameIndex index = BuildIndex();
  auto it = index.find(name);
  if (it == index.end()) return std::nullopt;
  return it->second;
}

std::span<const std::string_view> RuleNames(Family family) {
  const NameList& list = kLists[static_cast<size_t>(family)];
  return {list.names, list.count};
}

}  // namespace qvrule
