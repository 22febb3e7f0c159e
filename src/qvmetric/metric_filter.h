// The metric filter of both bid pipelines, for an impression (2.5) or item (3.0) with a metric list.
//
// Keeps an ad when its campaign qualifies on its view settings (campaign_views.h) and its limitation text holds
// for the vendor rule (commander.h), judged ad by ad (no campaign memo for the rules). Each campaign of the list
// is looked up once per call, however many of its ads the list holds. Kept ads stay in their order; nothing
// throws (failures reject only their ad, qvrule/pass.h).
#pragma once

#include "openrtb/openrtb25/impression.h"
#include "openrtb/openrtb3/item.h"
#include "qvgetad/candidate_list.h"
#include "qvmetric/campaign_views.h"

namespace qvmetric {

using qvgetad::CandidateList;
using Metrics = qvjson::List<openrtb25::Metric>;

// `metric` is the 3.0 list, `metric25` the 2.5 one; the rule reads the 3.0 list when given, else the 2.5 one.
CandidateList CheckMetricCriteria(CandidateList ads, const Metrics* metric, const Metrics* metric25,
                                  const CampaignViews& views);

// The stage over the item or impression of the request's version (the other is null).
CandidateList MetricFilter(CandidateList ads, const openrtb3::Item* item, const openrtb25::Impression* imp,
                           const CampaignViews& views);

}  // namespace qvmetric
