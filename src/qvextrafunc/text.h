// Text helpers: rule-text rewriting, clock texts and image MIME words.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace qvextrafunc {

// Replaces the n-th (from 1) non-overlapping occurrence of `old` in `s` by `with`; `s` unchanged when it holds
// fewer than n occurrences, when n < 1, or when `old` is empty. When `old1` and `with1` are both non-empty, every
// `old1` is first replaced by `with1`, and a replaced result is cut before its first blank. The rule parsers
// pass n = the number of commas to replace the last comma: ("ios,android,==", ",", "", "^", "", 2) gives
// "ios,android^==".
std::string ReplaceNth(std::string_view s, std::string_view old, std::string_view old1, std::string_view with,
                       std::string_view with1, int64_t n);

// The decimal text of `count`, with a "0" in front when it is one character long: 7 gives "07", 10 and -5
// stay "10" and "-5".
std::string AddZeros(int64_t count);

// Seconds as "hh:mm:ss" (75 gives "00:01:15", 86399 "23:59:59"); the empty text above 86399. A negative input
// keeps its sign in the seconds (-5 gives "00:00:-5").
std::string SecondsToTime(int64_t input);

// The image words of a list of MIME types, joined by ",": "image/jpg", "image/gif", "image/jpeg" and
// "image/png" give "jpg", "gif", "jpeg" and "png"; any other type repeats the word before it (the empty word
// at the start). An empty list gives "jpg,gif,jpeg,png". Takes a std::vector or a qvjson::List alike.
std::string ImageMimeType(std::span<const std::string> list);

}  // namespace qvextrafunc
