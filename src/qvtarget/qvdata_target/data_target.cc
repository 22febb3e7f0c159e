/*
 * Runs the data family's rules for one data element: it picks the element's name, wraps it in a
 * Commander and hands that to qvrule::RunPass. The list form adapts the same pass through
 * OverList.
 */
#include "qvtarget/qvdata_target/data_target.h"

#include <string>
#include <utility>

#include "qvtarget/qvdata_target/commander.h"

namespace qvdata_target {

void CheckDataCriteria(const openrtb25::Data* data, const openrtb25::Data* data25, qvrule::CandidateView& ads,
                       qvrule::PassOptions options) {
  // The static empty string outlives this call, which the Commander needs because it holds a
  // reference. It is used only when the 3.0 name is empty and no 2.5 element is given.
  static const std::string kNone;
  const std::string& name = data != nullptr && !data->Name.empty() ? data->Name
                            : data25 != nullptr                    ? data25->Name
                                                                   : kNone;
  const Commander commander(name);
  qvrule::RunPass(ads, qvrule::Family::kData, commander, options);
}

qvgetad::CandidateList CheckDataCriteria(const openrtb25::Data* data, const openrtb25::Data* data25,
                                         qvgetad::CandidateList ads, qvrule::PassOptions options) {
  return qvrule::OverList(std::move(ads),
                          [&](qvrule::CandidateView& view) { CheckDataCriteria(data, data25, view, options); });
}

}  // namespace qvdata_target
