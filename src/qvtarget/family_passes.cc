#include "qvtarget/family_passes.h"

#include <memory>
#include <utility>

#include "qvtables/country_codes.h"
#include "qvtarget/qvdevice_target/device_target.h"

namespace qvtarget {

FamilyPasses LivePasses(const qvredis::RedisClient& cache) {
  FamilyPasses passes;
  auto codes = std::make_shared<const qvtables::StoredCountryCodes>(cache);
  passes.device = [codes](const openrtb3::Device* device, const openrtb25::Device* device25, CandidateView& ads) {
    qvdevice_target::CheckDeviceCriteria(device, device25, ads, *codes);
  };
  return passes;
}

}  // namespace qvtarget
