#include "qvtarget/targeting.h"

#include <cstdint>
#include <string_view>
#include <utility>

#include "qvtarget/first_time.h"
#include "qvtarget/qvdata_target/data_target.h"
#include "qvtarget/qvsegment_target/segment_target.h"

namespace qvtarget {
namespace {

using qvrule::Family;

// The families whose pass could drop some candidate of `ads` (CandidateView::JudgingFamilies); every family when
// that cannot be worked out, so that nothing is skipped on a failure.
uint32_t JudgingFamilies(CandidateView& ads) noexcept {
  try {
    return ads.JudgingFamilies();
  } catch (...) {
    return ~0u;
  }
}

// Whether a pass of `family` is worth running: some candidate is left and some candidate's text could be rejected
// in that family. A pass that could reject nothing would keep the list as it is.
bool Worth(const CandidateView& ads, uint32_t judging, Family family) {
  return !ads.empty() && (judging & qvrule::FamilyBit(family)) != 0;
}

// Runs `pass` with `part` in the place of the request's version.
template <typename Pass, typename Part>
void InVersion(const Pass& pass, bool version3, const Part* part, CandidateView& ads) {
  if (version3) {
    pass(part, nullptr, ads);
  } else {
    pass(nullptr, part, ads);
  }
}

// The data pass of each distinct element followed by the segment passes of its segments not met before: a pass
// over an element equal in all the pass reads (VerdictKey) to an earlier one would keep every ad the earlier one
// kept, and the passes between them only dropped ads.
void RunData(CandidateView& ads, bool version3, const qvjson::List<openrtb25::Data>& data, const FamilyPasses& passes) {
  const uint32_t judging = JudgingFamilies(ads);  // the user pass may have dropped every text that calls them
  const bool data_judged = (judging & qvrule::FamilyBit(Family::kData)) != 0;
  const bool segments_judged = (judging & qvrule::FamilyBit(Family::kSegment)) != 0;
  if (!data_judged && !segments_judged) return;
  FirstTime<std::string_view> data_seen;
  FirstTime<std::pair<std::string_view, std::string_view>> segments_seen;
  for (const openrtb25::Data& element : data) {
    if (ads.empty()) return;
    if (data_judged && data_seen(qvdata_target::VerdictKey(element))) InVersion(passes.data, version3, &element, ads);
    if (!segments_judged) continue;
    for (const openrtb25::Segment& segment : element.Segment) {
      if (ads.empty()) return;
      if (segments_seen(qvsegment_target::VerdictKey(segment))) InVersion(passes.segment, version3, &segment, ads);
    }
  }
}

// The user pass, then the data and segment passes of its data.
void RunUser(CandidateView& ads, uint32_t judging, bool version3, const openrtb25::User& user,
             const FamilyPasses& passes) {
  if (Worth(ads, judging, Family::kUser)) InVersion(passes.user, version3, &user, ads);
  if (!user.Data.empty() && (Worth(ads, judging, Family::kData) || Worth(ads, judging, Family::kSegment))) {
    RunData(ads, version3, user.Data, passes);
  }
}

void Run3(CandidateView& ads, uint32_t judging, const openrtb3::Context& context, const FamilyPasses& passes) {
  if (context.Device && Worth(ads, judging, Family::kDevice)) passes.device(&*context.Device, nullptr, ads);
  if (context.Site && Worth(ads, judging, Family::kSite)) passes.site(&*context.Site, nullptr, ads);
  if (context.App && Worth(ads, judging, Family::kApp)) passes.app(&*context.App, nullptr, ads);
  if (context.User) RunUser(ads, judging, true, *context.User, passes);
  if (context.Dooh && Worth(ads, judging, Family::kDooh)) passes.dooh(*context.Dooh, ads);
  if (context.Regs && Worth(ads, judging, Family::kRegs)) passes.regs(&*context.Regs, nullptr, ads);
  if (context.Restrictions && Worth(ads, judging, Family::kRestrict)) {
    passes.restrictions(&*context.Restrictions, nullptr, ads);
  }
}

void Run25(CandidateView& ads, uint32_t judging, const openrtb25::BidRequest& req, const FamilyPasses& passes) {
  if (req.Device && Worth(ads, judging, Family::kDevice)) passes.device(nullptr, &*req.Device, ads);
  if (req.Site && Worth(ads, judging, Family::kSite)) passes.site(nullptr, &*req.Site, ads);
  if (req.App && Worth(ads, judging, Family::kApp)) passes.app(nullptr, &*req.App, ads);
  if (req.User) RunUser(ads, judging, false, *req.User, passes);
  if (req.Regs && Worth(ads, judging, Family::kRegs)) passes.regs(nullptr, &*req.Regs, ads);
  if ((!req.Bcat.empty() || !req.BAdv.empty() || !req.BApp.empty()) && Worth(ads, judging, Family::kRestrict)) {
    openrtb25::Restrictions restrictions{req.Bcat, req.BAdv, req.BApp};
    passes.restrictions(nullptr, &restrictions, ads);
  }
}

}  // namespace

CandidateList Targeting(CandidateList ads, const openrtb3::Request* req, const openrtb25::BidRequest* req25,
                        std::string_view cookie, const FamilyPasses& passes) {
  CandidateView view(ads);
  if (view.empty()) return ads;
  const uint32_t judging = JudgingFamilies(view);
  if (!cookie.empty() && Worth(view, judging, Family::kAudience)) passes.audience(cookie, view);
  if (req != nullptr) {
    Run3(view, judging, req->Context, passes);
  } else if (req25 != nullptr) {
    Run25(view, judging, *req25, passes);
  }
  return qvrule::Keep(std::move(ads), view);
}

CandidateList Targeting(CandidateList ads, const openrtb25::BidRequest* req25, const openrtb3::Request* req,
                        const qvrequest::RequestDetails& details, const FamilyPasses& passes) {
  return Targeting(std::move(ads), req, req25, details.Text("cookie"), passes);
}

}  // namespace qvtarget
