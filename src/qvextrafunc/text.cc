/*
 * Stateless text helpers: each function builds a new string from its arguments alone, with
 * ReplaceAll serving as the first pass of ReplaceNth and AddZeros padding each field of
 * SecondsToTime.
 */
#include "qvextrafunc/text.h"

#include <algorithm>

#include "qvextrafunc/lists.h"

namespace qvextrafunc {
namespace {

// Copies `s` with every non-overlapping `old` replaced, scanning left to right; callers pass a
// non-empty `old`, as ReplaceNth only calls it when `old1` is non-empty.
std::string ReplaceAll(std::string_view s, std::string_view old, std::string_view with) {
  std::string out;
  size_t from = 0;
  for (size_t at; (at = s.find(old, from)) != std::string_view::npos; from = at + old.size()) {
    out.append(s.substr(from, at - from));
    out.append(with);
  }
  out.append(s.substr(from));
  return out;
}

}  // namespace

std::string ReplaceNth(std::string_view s, std::string_view old, std::string_view old1, std::string_view with,
                       std::string_view with1, int64_t n) {
  const bool second_pair = !old1.empty() && !with1.empty();
  std::string text = second_pair ? ReplaceAll(s, old1, with1) : std::string(s);
  if (old.empty() || n < 1) return text;
  size_t at = 0;
  // Each match moves the search start past itself, so matches never overlap: in "aaaa" with `old`
  // "aa", the second match is at 2, not 1.
  for (int64_t found = 1;; ++found, at += old.size()) {
    at = text.find(old, at);
    if (at == std::string::npos) return text;
    if (found == n) break;
  }
  text.replace(at, old.size(), with);
  // The result is cut at its first blank only when the first pass ran; a text with no blank stays
  // whole.
  if (second_pair) {
    size_t blank = text.find(' ');
    if (blank != std::string::npos) text.resize(blank);
  }
  return text;
}

std::string AddZeros(int64_t count) {
  std::string text = std::to_string(count);
  return text.size() == 1 ? "0" + text : text;
}

std::string SecondsToTime(int64_t input) {
  if (input > 86399) return std::string();
  // 3661 gives 1, 1 and 1, so "01:01:01"; 3600 gives "01:00:00", since AddZeros turns 0 into "00".
  int64_t hours = input / 3600, minutes = (input % 3600) / 60, seconds = input % 60;
  if (hours > 0) return AddZeros(hours) + ":" + AddZeros(minutes) + ":" + AddZeros(seconds);
  if (minutes > 0) return "00:" + AddZeros(minutes) + ":" + AddZeros(seconds);
  return "00:00:" + AddZeros(seconds);
}

std::string ImageMimeType(std::span<const std::string> list) {
  if (list.empty()) return "jpg,gif,jpeg,png";
  std::vector<std::string> words;
  words.reserve(list.size());
  std::string_view word;
  for (const std::string& type : list) {
    if (type == "image/jpg")
      word = "jpg";
    else if (type == "image/gif")
      word = "gif";
    else if (type == "image/jpeg")
      word = "jpeg";
    else if (type == "image/png")
      word = "png";
    words.emplace_back(word);
  }
  return ArrayToString(words, ",");
}

bool SameSecret(std::string_view stored, std::string_view given) {
  // A length mismatch alone marks the two as different. The loop still runs over the longer text,
  // reading 0 past the shorter one's end, so the work done depends only on the lengths and not on
  // where the first difference lies.
  unsigned difference = stored.size() == given.size() ? 0 : 1;
  const size_t length = std::max(stored.size(), given.size());
  for (size_t i = 0; i < length; ++i) {
    unsigned char a = i < stored.size() ? static_cast<unsigned char>(stored[i]) : 0;
    unsigned char b = i < given.size() ? static_cast<unsigned char>(given[i]) : 0;
    difference |= static_cast<unsigned>(a ^ b);
  }
  return difference == 0;
}

}  // namespace qvextrafunc
