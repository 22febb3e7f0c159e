/*
 * Checks a decoded 2.5 or 3.0 request in a fixed order and turns the first failing check into a
 * one-element list holding a fixed text; an empty list lets the request through.
 */
#include "qvvalidate/validate.h"

#include <string_view>

namespace qvvalidate {
namespace {

constexpr std::string_view kRequestIdMissing = "openrtb: request ID missing";
constexpr std::string_view kNoImpressions = "openrtb: request has no impressions";
constexpr std::string_view kNoItems = "openrtb: request has no item object";
constexpr std::string_view kMultipleInventory = "openrtb: request has multiple inventory sources";
// One text for a failing impression or item, whatever the model's own check found.
constexpr std::string_view kImpressionFormat = "openrtb: impression Format Error";

// Builds a new single-error list from one fixed text for every failing test.
Errors Fails(std::string_view text) { return Errors{Error{text}}; }

}  // namespace

Errors ValidateRequest25(const openrtb25::BidRequest& req) {
  if (req.ID.empty()) return Fails(kRequestIdMissing);
  if (req.Imp.empty()) return Fails(kNoImpressions);
  // Checks run in order, so a request that lacks an id and also has both site and app reports only
  // the missing id.
  if (req.Site && req.App) return Fails(kMultipleInventory);
  for (const openrtb25::Impression& impression : req.Imp) {
    if (impression.Validate() != nullptr) return Fails(kImpressionFormat);
  }
  return {};
}

Errors ValidateRequest3(const openrtb3::Request& req) {
  if (req.ID.empty()) return Fails(kRequestIdMissing);
  if (req.Item.empty()) return Fails(kNoItems);
  if (req.Context.Site && req.Context.App) return Fails(kMultipleInventory);
  for (const openrtb3::Item& item : req.Item) {
    if (item.Validate() != nullptr) return Fails(kImpressionFormat);
  }
  return {};
}

}  // namespace qvvalidate
