#include "qvtarget/targeting.h"

#include <utility>

namespace qvtarget {
namespace {

// The user pass, then per data element its data pass and the segment passes of its segments. Exactly one of
// `user` (3.0) and `user25` is given.
void RunUser(CandidateList& ads, const openrtb3::User* user, const openrtb25::User* user25,
             const FamilyPasses& passes) {
  ads = passes.user(user, user25, std::move(ads));
  const auto& data = user != nullptr ? user->Data : user25->Data;
  for (const openrtb25::Data& element : data) {
    if (ads.empty()) return;
    ads = user != nullptr ? passes.data(&element, nullptr, std::move(ads))
                          : passes.data(nullptr, &element, std::move(ads));
    for (const openrtb25::Segment& segment : element.Segment) {
      if (ads.empty()) return;
      ads = user != nullptr ? passes.segment(&segment, nullptr, std::move(ads))
                            : passes.segment(nullptr, &segment, std::move(ads));
    }
  }
}

void Run3(CandidateList& ads, const openrtb3::Context& context, const FamilyPasses& passes) {
  if (context.Device && !ads.empty()) ads = passes.device(&*context.Device, nullptr, std::move(ads));
  if (context.Site && !ads.empty()) ads = passes.site(&*context.Site, nullptr, std::move(ads));
  if (context.App && !ads.empty()) ads = passes.app(&*context.App, nullptr, std::move(ads));
  if (context.User && !ads.empty()) RunUser(ads, &*context.User, nullptr, passes);
  if (context.Dooh && !ads.empty()) ads = passes.dooh(*context.Dooh, std::move(ads));
  if (context.Regs && !ads.empty()) ads = passes.regs(&*context.Regs, nullptr, std::move(ads));
  if (context.Restrictions && !ads.empty()) ads = passes.restrictions(&*context.Restrictions, nullptr, std::move(ads));
}

void Run25(CandidateList& ads, const openrtb25::BidRequest& req, const FamilyPasses& passes) {
  if (req.Device && !ads.empty()) ads = passes.device(nullptr, &*req.Device, std::move(ads));
  if (req.Site && !ads.empty()) ads = passes.site(nullptr, &*req.Site, std::move(ads));
  if (req.App && !ads.empty()) ads = passes.app(nullptr, &*req.App, std::move(ads));
  if (req.User && !ads.empty()) RunUser(ads, nullptr, &*req.User, passes);
  if (req.Regs && !ads.empty()) ads = passes.regs(nullptr, &*req.Regs, std::move(ads));
  if ((!req.Bcat.empty() || !req.BAdv.empty() || !req.BApp.empty()) && !ads.empty()) {
    openrtb25::Restrictions restrictions{req.Bcat, req.BAdv, req.BApp};
    ads = passes.restrictions(nullptr, &restrictions, std::move(ads));
  }
}

}  // namespace

CandidateList Targeting(CandidateList ads, const openrtb3::Request* req, const openrtb25::BidRequest* req25,
                        std::string_view cookie, const FamilyPasses& passes) {
  if (!cookie.empty() && !ads.empty()) ads = passes.audience(cookie, std::move(ads));
  if (req != nullptr) {
    Run3(ads, req->Context, passes);
  } else if (req25 != nullptr) {
    Run25(ads, *req25, passes);
  }
  return ads;
}

CandidateList Targeting(CandidateList ads, const openrtb25::BidRequest* req25, const openrtb3::Request* req,
                        const qvrequest::RequestDetails& details, const FamilyPasses& passes) {
  return Targeting(std::move(ads), req, req25, details.Text("cookie"), passes);
}

}  // namespace qvtarget
