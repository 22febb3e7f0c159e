/*
 * Cuts a limitation text first at " and ", then each piece at " or ", and collects the non-empty
 * pieces in order as views into the text.
 */
#include "qvrule/limitation.h"

namespace qvrule {
namespace {

// Calls `on_piece` with every non-empty piece of `text` cut at every `separator`.
template <typename OnPiece>
void ForEachPiece(std::string_view text, std::string_view separator, OnPiece&& on_piece) {
  size_t start = 0;
  while (true) {
    const size_t at = text.find(separator, start);
    // With no separator left, npos as the length takes the rest of the text; empty pieces from
    // adjacent or edge separators are skipped.
    const std::string_view piece = text.substr(start, at == std::string_view::npos ? at : at - start);
    if (!piece.empty()) on_piece(piece);
    if (at == std::string_view::npos) return;
    start = at + separator.size();
  }
}

}  // namespace

LimitationSplit SplitLimitation(std::string_view text) {
  LimitationSplit split;
  if (text.empty() || text == "true") return split;
  ForEachPiece(text, " and ", [&](std::string_view conjunct) {
    ForEachPiece(conjunct, " or ", [&](std::string_view call) { split.calls.push_back(call); });
  });
  split.kind = split.calls.empty() ? LimitationKind::kReject : LimitationKind::kCalls;
  return split;
}

}  // namespace qvrule
