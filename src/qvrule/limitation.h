// Splitting a campaign's limitation text into its rule calls.
//
// "" and "true" (exactly) accept the campaign without a call. Any other text is cut at every " and ", and each
// piece at every " or "; the non-empty pieces, untrimmed and in text order, are the calls. " or " combines like
// " and ": every call must hold. The cuts ignore brackets. A text that yields no call (only separators) rejects.
#pragma once

#include <string_view>
#include <vector>

namespace qvrule {

enum class LimitationKind { kAccept, kReject, kCalls };

struct LimitationSplit {
  LimitationKind kind = LimitationKind::kAccept;
  std::vector<std::string_view> calls;  // views into the text; non-empty only for kCalls
};

LimitationSplit SplitLimitation(std::string_view text);

}  // namespace qvrule
