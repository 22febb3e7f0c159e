// Fuzz target: any text compiled as a campaign's limitation must not crash; the program keeps the text; "" and
// "true" accept without a step and nothing else does; every step's call is a non-empty piece of the text, the
// steps in text order; a malformed step is flagged on the program; and compiling again gives the same program.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "qvrule/program.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto program = qvrule::CompileLimitation(text);
  if (!program || program->text != text) std::abort();
  const bool accepts = text.empty() || text == "true";
  if (accepts != (program->kind == qvrule::LimitationKind::kAccept)) std::abort();
  if (program->kind != qvrule::LimitationKind::kCalls && !program->steps.empty()) std::abort();
  size_t from = 0;
  bool malformed = false;
  for (const auto& step : program->steps) {
    if (step.call.empty()) std::abort();
    const size_t at = text.find(step.call, from);
    if (at == std::string_view::npos) std::abort();
    from = at + step.call.size();
    malformed = malformed || step.malformed;
  }
  if (malformed != program->has_malformed) std::abort();
  const auto again = qvrule::CompileLimitation(text);
  if (again->steps.size() != program->steps.size() || again->family_mask != program->family_mask) std::abort();
  for (size_t i = 0; i < again->steps.size(); ++i) {
    const auto& a = again->steps[i];
    const auto& b = program->steps[i];
    if (a.call != b.call || a.malformed != b.malformed || a.command.Name != b.command.Name ||
        a.command.Args != b.command.Args) {
      std::abort();
    }
  }
  return 0;
}
