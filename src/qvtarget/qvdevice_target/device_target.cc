#include "qvtarget/qvdevice_target/device_target.h"

#include <utility>

#include "qvtarget/qvdevice_target/commander.h"
#include "qvtarget/qvdevice_target/device_view.h"

namespace qvdevice_target {

qvgetad::CandidateList CheckDeviceCriteria(const openrtb3::Device* device, const openrtb25::Device* device25,
                                           qvgetad::CandidateList ads, const qvtables::CountryCodes& codes,
                                           qvrule::PassOptions options) {
  const DeviceView view = ViewOf(device, device25);
  const Commander commander(view, codes);
  return qvrule::RunPass(std::move(ads), qvrule::Family::kDevice, commander, options);
}

}  // namespace qvdevice_target
