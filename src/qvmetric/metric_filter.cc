/*
 * Runs the metric stage of a candidate list. The callback given to OverList first drops the ads
 * whose campaign fails the view-settings check, then runs the metric rule pass, using the vendor
 * commander, over the ads that remain.
 */
#include "qvmetric/metric_filter.h"
#include "qvlogger/recovered_failure.h"

#include <utility>

#include "qvgetad/stage.h"
#include "qvmetric/commander.h"
#include "qvrule/campaign_memo.h"
#include "qvrule/pass.h"

namespace qvmetric {
namespace {

// Drops the candidates whose campaign does not qualify, asking `views` once per campaign.
void KeepQualified(qvrule::CandidateView& ads, const CampaignViews& views) {
  // The memo is local to one call, so each campaign is asked once per call.
  qvrule::CampaignMemo answers;
  size_t kept = 0;
  try {
    for (size_t i = 0; i < ads.size(); ++i) {
      // Kept candidates are compacted to the front in their order, and kept never passes i.
      const qvrule::Candidate candidate = ads.items[i];
      qvrule::Verdict verdict = answers.Get(candidate.campaign);
      if (verdict == qvrule::Verdict::kUnseen) {
        verdict = views.Qualifies(candidate.campaign) ? qvrule::Verdict::kAccepted : qvrule::Verdict::kRejected;
        answers.Set(candidate.campaign, verdict);
      }
      if (verdict == qvrule::Verdict::kAccepted) ads.items[kept++] = candidate;
    }
  } catch (...) {  // the ads kept so far go on
    qvlogger::LogCurrentFailure(std::source_location::current());
  }
  // After a throw, the candidates not yet visited are dropped along with the rejected ones.
  ads.items.resize(kept);
}

}  // namespace

CandidateList CheckMetricCriteria(CandidateList ads, const Metrics* metric, const Metrics* metric25,
                                  const CampaignViews& views) {
  // The vendor string must outlive the commander, which keeps only a reference to it.
  const std::string vendor = RequestVendor(metric != nullptr ? metric : metric25);
  const Commander commander(vendor);
  return qvrule::OverList(std::move(ads), [&](qvrule::CandidateView& view) {
    KeepQualified(view, views);
    // With the memo off, the rules are judged ad by ad.
    qvrule::RunPass(view, qvrule::Family::kMetric, commander, qvrule::PassOptions{.memo = false});
  });
}

CandidateList MetricFilter(CandidateList ads, const openrtb3::Item* item, const openrtb25::Impression* imp,
                           const CampaignViews& views) {
  const Metrics* metric = item != nullptr ? &item->Metric : nullptr;
  // metric25 is set only when there is no item, so at most one of the two lists is non-null.
  const Metrics* metric25 = item == nullptr && imp != nullptr ? &imp->Metric : nullptr;
  return CheckMetricCriteria(std::move(ads), metric, metric25, views);
}

}  // namespace qvmetric
