#include "qvtarget/targeting.h"

#include <utility>

namespace qvtarget {
namespace {

// Runs `pass` with `part` in the place of the request's version.
template <typename Pass, typename Part>
void InVersion(const Pass& pass, bool version3, const Part* part, CandidateView& ads) {
  if (version3) {
    pass(part, nullptr, ads);
  } else {
    pass(nullptr, part, ads);
  }
}

// The user pass, then per data element its data pass and the segment passes of its segments.
void RunUser(CandidateView& ads, bool version3, const openrtb25::User& user, const FamilyPasses& passes) {
  InVersion(passes.user, version3, &user, ads);
  for (const openrtb25::Data& element : user.Data) {
    if (ads.empty()) return;
    InVersion(passes.data, version3, &element, ads);
    for (const openrtb25::Segment& segment : element.Segment) {
      if (ads.empty()) return;
      InVersion(passes.segment, version3, &segment, ads);
    }
  }
}

void Run3(CandidateView& ads, const openrtb3::Context& context, const FamilyPasses& passes) {
  if (context.Device && !ads.empty()) passes.device(&*context.Device, nullptr, ads);
  if (context.Site && !ads.empty()) passes.site(&*context.Site, nullptr, ads);
  if (context.App && !ads.empty()) passes.app(&*context.App, nullptr, ads);
  if (context.User && !ads.empty()) RunUser(ads, true, *context.User, passes);
  if (context.Dooh && !ads.empty()) passes.dooh(*context.Dooh, ads);
  if (context.Regs && !ads.empty()) passes.regs(&*context.Regs, nullptr, ads);
  if (context.Restrictions && !ads.empty()) passes.restrictions(&*context.Restrictions, nullptr, ads);
}

void Run25(CandidateView& ads, const openrtb25::BidRequest& req, const FamilyPasses& passes) {
  if (req.Device && !ads.empty()) passes.device(nullptr, &*req.Device, ads);
  if (req.Site && !ads.empty()) passes.site(nullptr, &*req.Site, ads);
  if (req.App && !ads.empty()) passes.app(nullptr, &*req.App, ads);
  if (req.User && !ads.empty()) RunUser(ads, false, *req.User, passes);
  if (req.Regs && !ads.empty()) passes.regs(nullptr, &*req.Regs, ads);
  if ((!req.Bcat.empty() || !req.BAdv.empty() || !req.BApp.empty()) && !ads.empty()) {
    openrtb25::Restrictions restrictions{req.Bcat, req.BAdv, req.BApp};
    passes.restrictions(nullptr, &restrictions, ads);
  }
}

}  // namespace

CandidateList Targeting(CandidateList ads, const openrtb3::Request* req, const openrtb25::BidRequest* req25,
                        std::string_view cookie, const FamilyPasses& passes) {
  CandidateView view(ads);
  if (!cookie.empty() && !view.empty()) passes.audience(cookie, view);
  if (req != nullptr) {
    Run3(view, req->Context, passes);
  } else if (req25 != nullptr) {
    Run25(view, *req25, passes);
  }
  return qvrule::Keep(std::move(ads), view);
}

CandidateList Targeting(CandidateList ads, const openrtb25::BidRequest* req25, const openrtb3::Request* req,
                        const qvrequest::RequestDetails& details, const FamilyPasses& passes) {
  return Targeting(std::move(ads), req, req25, details.Text("cookie"), passes);
}

}  // namespace qvtarget
