// The seam where the rule families plug into the targeting driver: one pass per family.
//
// A pass takes the request part of its family in the request's version (the other pointer is null) and narrows
// the view of the current candidates to the ones it keeps, in their order; it never throws (qvrule/pass.h). A
// default-made FamilyPasses leaves the view as it is in every family (all calls pass), for tests of the driver;
// LivePasses and AllPasses set every family's pass (its Commander over its request view, run by qvrule::RunPass).
#pragma once

#include <functional>
#include <memory>
#include <string_view>

#include "openrtb/openrtb25/bid_request.h"
#include "openrtb/openrtb3/context.h"
#include "qvredis/redis_client.h"
#include "qvrule/pass.h"
#include "qvtables/country_codes.h"
#include "qvtarget/qvaudience_target/segment_files.h"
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

// Every family, with country codes converted through `codes` and segment files read through `segments`.
FamilyPasses AllPasses(std::shared_ptr<const qvtables::CountryCodes> codes,
                       std::shared_ptr<const qvaudience_target::SegmentFiles> segments);

}  // namespace qvtarget
