// The entry test of a decoded bid request, run by the endpoint before a request reaches its pipeline.
//
// A test stops at the first check that fails and reports that check's error alone; an empty result lets the
// request through. The errors are the test's own, made from fixed texts: the models' checks only decide
// whether an impression or item passes, and their errors are not passed on. Tests keep no state and only read
// the request, so any number may run at once.
#pragma once

#include <vector>

#include "openrtb/openrtb25/bid_request.h"
#include "openrtb/openrtb25/errors.h"
#include "openrtb/openrtb3/request.h"

namespace qvvalidate {

// An entry test's error: a fixed text, made anew by each call.
using Error = openrtb25::Error;

// Empty when the request passes, else exactly one error.
using Errors = std::vector<Error>;

// In order: an empty "id"; no impression; both site and app; the first impression that fails its own check.
Errors ValidateRequest25(const openrtb25::BidRequest& req);

// In order: an empty "id"; no item; both site and app in the context (an out-of-home screen is not counted);
// the first item without an "id" or without a "spec".
Errors ValidateRequest3(const openrtb3::Request& req);

}  // namespace qvvalidate
