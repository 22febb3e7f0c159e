/*
 * Runs the extension filter. The request's ext is decoded once per call, and one Commander,
 * sharing that record and its file answers, judges every candidate through RunPass.
 */
#include "qvext/ext_filter.h"

#include <utility>

#include "qvext/commander.h"
#include "qvext/ext_record.h"
#include "qvrule/pass.h"

namespace qvext {

CandidateList CheckReqExtCriteria(CandidateList ads, std::string_view req, const AdsTxtFiles& files) {
  const Ext ext = DecodeExt(req);
  const Commander commander(ext, files);
  return qvrule::OverList(std::move(ads), [&](qvrule::CandidateView& view) {
    qvrule::RunPass(view, qvrule::Family::kExt, commander, qvrule::PassOptions{.memo = false});
  });
}

CandidateList ExtensionFilter(CandidateList ads, const openrtb3::Request* req, const AdsTxtFiles& files) {
  // A missing request or an empty ext returns the list untouched.
  if (req == nullptr || req->Ext.empty()) return ads;
  return CheckReqExtCriteria(std::move(ads), req->Ext.view(), files);
}

}  // namespace qvext
