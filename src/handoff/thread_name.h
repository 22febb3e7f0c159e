// Names the calling thread, so that top, perf and the benchmarks can tell the bidder's threads apart: "qv-io-0",
// "qv-work-12", "qv-log". The system keeps at most 15 bytes of a name; a longer one is cut to 15.
#pragma once

#include <string_view>

namespace handoff {

void NameThisThread(std::string_view name);
// `prefix` followed by `index` in decimal ("qv-work-" and 3: "qv-work-3").
void NameThisThread(std::string_view prefix, unsigned index);

}  // namespace handoff
