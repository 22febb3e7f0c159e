// Evaluating one rule call of a family the way a pass does, for the tables of the family tests.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "qvrule/program.h"

namespace qvtarget_testing {

enum class Want { kTrue, kFalse, kMalformed };

inline const char* ToText(Want want) {
  return want == Want::kTrue ? "true" : (want == Want::kFalse ? "false" : "malformed");
}

// The verdict of `call`, which must be one call of `family`, on `commander`.
template <typename Commander>
Want Evaluate(qvrule::Family family, const std::string& call, const Commander& commander) {
  const auto program = qvrule::CompileLimitation(call);
  if (program->steps.size() != 1 || program->steps[0].malformed || program->steps[0].rule.family != family) {
    ADD_FAILURE() << "not one call of the family: " << call;
    return Want::kFalse;
  }
  const qvrule::Step& step = program->steps[0];
  try {
    return (commander.*Commander::kRules.at(step.rule.index))(step.command) ? Want::kTrue : Want::kFalse;
  } catch (const qvrule::MalformedCall&) {
    return Want::kMalformed;
  }
}

}  // namespace qvtarget_testing
