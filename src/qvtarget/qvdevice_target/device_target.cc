/*
 * Runs the device family's pass: ReadDevice normalises the chosen device once, a Commander pairs
 * that view with the country tables, and qvrule::RunPass applies the rules to the candidates. The
 * list form wraps the same pass through OverList.
 */
#include "qvtarget/qvdevice_target/device_target.h"

#include <utility>

#include "qvtarget/qvdevice_target/commander.h"
#include "qvtarget/qvdevice_target/device_view.h"

namespace qvdevice_target {

void CheckDeviceCriteria(const openrtb3::Device* device, const openrtb25::Device* device25, qvrule::CandidateView& ads,
                         const qvtables::CountryCodes& codes, qvrule::PassOptions options) {
  // The view is built once per call and then read by every rule of every candidate in this pass.
  const DeviceView view = ReadDevice(device, device25);
  const Commander commander(view, codes);
  qvrule::RunPass(ads, qvrule::Family::kDevice, commander, options);
}

qvgetad::CandidateList CheckDeviceCriteria(const openrtb3::Device* device, const openrtb25::Device* device25,
                                           qvgetad::CandidateList ads, const qvtables::CountryCodes& codes,
                                           qvrule::PassOptions options) {
  return qvrule::OverList(std::move(ads), [&](qvrule::CandidateView& view) {
    CheckDeviceCriteria(device, device25, view, codes, options);
  });
}

}  // namespace qvdevice_target
