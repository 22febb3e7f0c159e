// The process-wide pseudo-random generator (not cryptographic) and the tokens and numbers drawn from it.
//
// The generator is seeded once, from the operating system's entropy, at its first use, and never reseeded: ids
// made of its tokens (cookie ids, ad serving ids) differ from one process start to the next and never repeat
// because two draws happened in the same clock tick. Draws are serialised, so any number of threads may draw.
#pragma once

#include <cstdint>
#include <string>

namespace qvextrafunc {

// n bytes from the generator as 2n lower-case hexadecimal digits; the empty text for n < 1.
std::string RandToken(int64_t n);

// A number drawn uniformly from 0 to 10^n - 1; for n of 19 or more from 0 to INT64_MAX - 1; 0 for n < 1.
int64_t RandNumber(int64_t n);

}  // namespace qvextrafunc
