// An item of a request: what is offered (its spec), on which terms (floor, deals, private flag), with its
// metrics.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "json/fields.h"
#include "json/list.h"
#include "json/raw_json.h"
#include "openrtb/openrtb25/impression.h"
#include "openrtb/openrtb3/errors.h"
#include "openrtb/openrtb3/placement.h"

namespace openrtb3 {

using AuctionType = int64_t;

// A metric has the members of the 2.5 impression's metric.
using Metric = openrtb25::Metric;

// No qty member; "at" has no default. "at" is declared 64-bit, and stored deals keep it so.
struct Deal {
  std::string ID;
  double Flr = 0;
  std::string FlrCur;
  AuctionType AT = 0;
  qvjson::List<std::string> WSeat;
  qvjson::List<std::string> WADomain;
  qvjson::RawJson Ext;

  QV_RECORD_FIELDS(Deal,
                   QV_FIELD(ID, "id"),
                   QV_FIELD(Flr, "flr"),
                   QV_FIELD(FlrCur, "flrcur"),
                   QV_FIELD(AT, "at", qvjson::kInt64),
                   QV_FIELD(WSeat, "wseat"),
                   QV_FIELD(WADomain, "wadomain"),
                   QV_FIELD(Ext, "ext"))
};

// "placement" is written as null when absent.
struct Spec {
  std::optional<openrtb3::Placement> Placement;

  QV_RECORD_FIELDS(Spec, QV_FIELD(Placement, "placement", qvjson::kAlways))
};

// No member has a default ("qty" stays 0 when absent). "spec" is written as null when absent.
struct Item {
  std::string ID;
  int64_t Qty = 0;
  int64_t Seq = 0;
  double Flr = 0;
  std::string FlrCur;
  int64_t Exp = 0;
  int64_t DT = 0;
  int8_t Dlvy = 0;
  qvjson::List<openrtb3::Metric> Metric;
  qvjson::List<openrtb3::Deal> Deal;
  int8_t Private = 0;
  std::optional<openrtb3::Spec> Spec;
  qvjson::RawJson Ext;

  // In order: no "id": ErrInvalidItemID; no "spec": ErrInvalidItemSpec.
  const Error* Validate() const;

  // The placement of the item's spec; null when the item has no spec or the spec no placement.
  const openrtb3::Placement* PlacementOf() const { return Spec && Spec->Placement ? &*Spec->Placement : nullptr; }

  QV_RECORD_FIELDS(Item,
                   QV_FIELD(ID, "id", qvjson::kAlways),
                   QV_FIELD(Qty, "qty"),
                   QV_FIELD(Seq, "seq"),
                   QV_FIELD(Flr, "flr"),
                   QV_FIELD(FlrCur, "flrcur"),
                   QV_FIELD(Exp, "exp"),
                   QV_FIELD(DT, "dt"),
                   QV_FIELD(Dlvy, "dlvy"),
                   QV_FIELD(Metric, "metric"),
                   QV_FIELD(Deal, "deal"),
                   QV_FIELD(Private, "private"),
                   QV_FIELD(Spec, "spec", qvjson::kAlways),
                   QV_FIELD(Ext, "ext"))
};

}  // namespace openrtb3
