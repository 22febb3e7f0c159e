/*
 * Runs the native ad search for one impression or placement, given its native summary, exchange
 * id, private flag and deals. Both exported stages call one template, which wraps the search in
 * qvgetad_models::RunAdapter. The template passes RunAdapter a callback that logs each search
 * error, and the caller's source location.
 */
#include "qvnativead/nativead.h"

#include "qvgetad_models/adapter.h"
#include "qvgetad_models/native_search.h"
#include "qvlogger/log.h"

namespace qvnativead {
namespace {

// Both stages differ only in the OpenRTB version of their deal list.
template <typename Deal>
qvgetad::CandidateList SearchNatives(const qvgetad_models::NativeFmt& nativefmt, int64_t dsp_ids, int8_t pmp,
                                     const qvjson::List<Deal>& deals,
                                     const std::source_location& where = std::source_location::current()) noexcept {
  // `where` is a default argument, so it is evaluated at the call site and names the line in
  // GetNativeads or GetNativeads25 that called in.
  return qvgetad_models::RunAdapter(
      [&] {
        // The storage type is fixed to the native one; the deals are first converted by
        // RequestDeals.
        return qvgetad_models::NativeSearch(nativefmt, dsp_ids, qvgetad_models::kNativeStorageType, pmp,
                                            qvgetad_models::RequestDeals(deals));
      },
      [](const qvgetad_models::AdSearchResult& result) {
        // Only a result carrying an error is logged, and only its error text.
        if (result.err) QV_LOG(result.err);
      },
      where);
}

}  // namespace

qvgetad::CandidateList GetNativeads(const qvgetad_models::NativeFmt& nativefmt, int64_t dsp_ids, int8_t pmp,
                                    const qvjson::List<openrtb3::Deal>& deals) noexcept {
  return SearchNatives(nativefmt, dsp_ids, pmp, deals);
}

qvgetad::CandidateList GetNativeads25(const qvgetad_models::NativeFmt& nativefmt, int64_t dsp_ids, int8_t pmp,
                                      const qvjson::List<openrtb25::Deal>& deals) noexcept {
  return SearchNatives(nativefmt, dsp_ids, pmp, deals);
}

}  // namespace qvnativead
