/*
 * Builds the live family passes. LivePasses makes the country-code store over the Redis client and
 * the segment-file cache from the file settings, then hands both to AllPasses, which wraps each
 * family's Check*Criteria call in a lambda. The device and audience lambdas hold copies of the
 * shared_ptrs, so both stores live as long as any copy of the returned FamilyPasses. The other
 * families need no store and capture nothing.
 */
#include "qvtarget/family_passes.h"

#include <memory>
#include <utility>

#include "qvtables/country_codes.h"
#include "qvtarget/qvapp_target/app_target.h"
#include "qvtarget/qvaudience_target/audience_target.h"
#include "qvtarget/qvdata_target/data_target.h"
#include "qvtarget/qvdevice_target/device_target.h"
#include "qvtarget/qvdooh_target/dooh_target.h"
#include "qvtarget/qvregs_target/regs_target.h"
#include "qvtarget/qvrestrict_target/restrict_target.h"
#include "qvtarget/qvsegment_target/segment_target.h"
#include "qvtarget/qvsite_target/site_target.h"
#include "qvtarget/qvuser_target/user_target.h"

namespace qvtarget {

// Both stores are made once here and shared by every copy of the returned passes; the segment
// cache takes its limits field by field from the file settings.
FamilyPasses LivePasses(const qvredis::RedisClient& cache, const settings::FileSettings& files) {
  return AllPasses(std::make_shared<const qvtables::StoredCountryCodes>(cache),
                   std::make_shared<const qvaudience_target::SegmentFiles>(
                       files.segment_dir, qvextrafunc::FileCacheLimits{.max_files = files.segment_cache_files,
                                                                       .max_weight = files.segment_cache_ids,
                                                                       .idle_after = files.file_idle}));
}

FamilyPasses AllPasses(std::shared_ptr<const qvtables::CountryCodes> codes,
                       std::shared_ptr<const qvaudience_target::SegmentFiles> segments) {
  FamilyPasses passes;
  // `segments` and `codes` must not be null: each lambda dereferences its pointer on every call,
  // and AllPasses does not check them when it builds the passes.
  passes.audience = [segments](std::string_view cookie, CandidateView& ads) {
    qvaudience_target::CheckAudienceCriteria(cookie, ads, *segments);
  };
  passes.device = [codes](const openrtb3::Device* device, const openrtb25::Device* device25, CandidateView& ads) {
    qvdevice_target::CheckDeviceCriteria(device, device25, ads, *codes);
  };
  passes.site = [](const openrtb3::Site* site, const openrtb25::Site* site25, CandidateView& ads) {
    qvsite_target::CheckSiteCriteria(site, site25, ads);
  };
  passes.app = [](const openrtb3::App* app, const openrtb25::App* app25, CandidateView& ads) {
    qvapp_target::CheckAppCriteria(app, app25, ads);
  };
  passes.user = [](const openrtb3::User* user, const openrtb25::User* user25, CandidateView& ads) {
    qvuser_target::CheckUserCriteria(user, user25, ads);
  };
  // The data and segment passes take the 2.5 type in both pointer slots; the driver runs them once
  // per distinct element (first_time.h).
  passes.data = [](const openrtb25::Data* data, const openrtb25::Data* data25, CandidateView& ads) {
    qvdata_target::CheckDataCriteria(data, data25, ads);
  };
  passes.segment = [](const openrtb25::Segment* segment, const openrtb25::Segment* segment25, CandidateView& ads) {
    qvsegment_target::CheckSegmentCriteria(segment, segment25, ads);
  };
  // The DOOH pass takes a reference to a 3.0 part and no 2.5 counterpart, so the driver must have
  // a part to give it.
  passes.dooh = [](const openrtb3::Dooh& dooh, CandidateView& ads) { qvdooh_target::CheckDoohCriteria(dooh, ads); };
  passes.regs = [](const openrtb3::Regulations* regs, const openrtb25::Regulations* regs25, CandidateView& ads) {
    qvregs_target::CheckRegsCriteria(regs, regs25, ads);
  };
  passes.restrictions = [](const openrtb3::Restrictions* restrictions, const openrtb25::Restrictions* restrictions25,
                           CandidateView& ads) {
    qvrestrict_target::CheckRestrictCriteria(restrictions, restrictions25, ads);
  };
  return passes;
}

}  // namespace qvtarget
