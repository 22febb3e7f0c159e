// The seam where the rule families plug into the targeting driver: one pass per family.
//
// A pass takes the request part of its family in the request's version (the other pointer is null) and narrows
// the view of the current candidates to the ones it keeps, in their order; it never throws (qvrule/pass.h). A
// family that is not built yet leaves the view as it is, so its calls pass. A family is added by writing its pass
// (its Commander over its request view, run by qvrule::RunPass) and setting it in LivePasses.
#pragma once

#include <functional>
#include <string_view>

#include "openrtb/openrtb25/bid_request.h"
#include "openrtb/openrtb3/context.h"
#include "qvredis/redis_client.h"
#include "qvrule/pass.h"
#include "settings/settings.h"

namespace qvtarget {

using qvrule::CandidateView;

// The pass of a family whose part exists in both versions; exactly one of the two parts is given.
template <typename Part3, typename Part25>
using PassOf = std::function<void(const Part3*, const Part25*, CandidateView&)>;

inline constexpr auto kPassOn = [](const auto*, const auto*, CandidateView&) {};

struct FamilyPasses {
  std::function<void(std::string_view cookie, CandidateView&)> audience = [](std::string_view, CandidateView&) {};
  PassOf<openrtb3::Device, openrtb25::Device> device = kPassOn;
  PassOf<openrtb3::Site, openrtb25::Site> site = kPassOn;
  PassOf<openrtb3::App, openrtb25::App> app = kPassOn;
  PassOf<openrtb3::User, openrtb25::User> user = kPassOn;
  PassOf<openrtb25::Data, openrtb25::Data> data = kPassOn;  // one element of the user's data
  PassOf<openrtb25::Segment, openrtb25::Segment> segment = kPassOn;
  std::function<void(const openrtb3::Dooh&, CandidateView&)> dooh = [](const openrtb3::Dooh&, CandidateView&) {};
  PassOf<openrtb3::Regulations, openrtb25::Regulations> regs = kPassOn;
  PassOf<openrtb3::Restrictions, openrtb25::Restrictions> restrictions = kPassOn;
};

// Every family over the process's stores and files. `cache` must outlive the passes.
FamilyPasses LivePasses(const qvredis::RedisClient& cache, const settings::FileSettings& files);

}  // namespace qvtarget
