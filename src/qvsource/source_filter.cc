/*
 * Applies the source rules to a candidate list and gates them on the request's source object.
 * SourceFilter picks the 3.0 or 2.5 source, and GetSourceObj decides whether the rules run and,
 * for 3.0, checks the signature. CheckSourceCriteria wraps one engine pass over a Commander built
 * on the source's view.
 */
#include "qvsource/source_filter.h"

#include <utility>

#include "qvextrafunc/text.h"
#include "qvsource/commander.h"

namespace qvsource {

void CheckSourceCriteria(const openrtb3::Source* source, const openrtb25::Source* source25,
                         qvrule::CandidateView& ads) {
  const SourceView view = ReadSource(source, source25);
  const Commander commander(view);
  // The view and commander both live on this frame for the whole pass, so the view outlives the
  // commander as it requires.
  qvrule::RunPass(ads, qvrule::Family::kSource, commander, qvrule::PassOptions{.memo = false});
}

CandidateList CheckSourceCriteria(const openrtb3::Source* source, const openrtb25::Source* source25,
                                  CandidateList ads) {
  return qvrule::OverList(std::move(ads),
                          [&](qvrule::CandidateView& view) { CheckSourceCriteria(source, source25, view); });
}

CandidateList GetSourceObj(CandidateList ads, const openrtb3::Source* source, const openrtb25::Source* source25,
                           std::string_view account_signature) {
  if (source != nullptr) {
    const int64_t fd = source->FinalSaleDecision;
    // Passing only the 3.0 source keeps the pass from reading a 2.5 one. With fd 1 and an empty
    // TID, or fd 2, the rules are skipped, but the signature check below still runs.
    if (fd == 0 || (fd == 1 && !source->TID.empty())) ads = CheckSourceCriteria(source, nullptr, std::move(ads));
    if (!qvextrafunc::SameSecret(account_signature, source->DS)) ads.clear();
  } else if (source25 != nullptr) {
    if (source25->FinalSaleDecision == 0 || !source25->TransactionID.empty()) {
      ads = CheckSourceCriteria(nullptr, source25, std::move(ads));
    }
  }
  return ads;
}

CandidateList SourceFilter(CandidateList ads, const openrtb3::Request* req, const openrtb25::BidRequest* req25,
                           const qvrequest::RequestDetails& details) {
  const openrtb3::Source* source = req != nullptr && req->Source ? &*req->Source : nullptr;
  // A 2.5 source is read only when no 3.0 request was given, even if that request has no source.
  const openrtb25::Source* source25 = req == nullptr && req25 != nullptr && req25->Source ? &*req25->Source : nullptr;
  return GetSourceObj(std::move(ads), source, source25, details.Text("DS"));
}

}  // namespace qvsource
