// Fast scans over string contents, 16 bytes at a time where SSE2 is available.
#pragma once

#include <cstddef>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qvjson::scan {

// The bytes that end a plain run inside a JSON string as read, as a table for byte loops.
inline constexpr auto kReaderStops = [] {
  struct Table {
    bool stop[256] = {};
    constexpr bool operator[](unsigned char c) const { return stop[c]; }
  } table;
  for (int c = 0; c < 256; ++c) table.stop[c] = c == '"' || c == '\\' || c < 0x20 || c >= 0x80;
  return table;
}();

// First byte at or after p that ends a plain run inside a JSON string as read: '"', '\\', a control character
// or a non-ASCII byte (which needs a UTF-8 check). Returns end when there is none.
inline const char* ReaderStop(const char* p, const char* end) {
#if defined(__SSE2__)
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i backslash = _mm_set1_epi8('\\');
  const __m128i space = _mm_set1_epi8(0x20);
  while (end - p >= 16) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    // Signed compare: bytes from 0x80 up are negative, so one compare catches them with the control characters.
    __m128i hit =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, backslash)), _mm_cmplt_epi8(v, space));
    int mask = _mm_movemask_epi8(hit);
    if (mask != 0) return p + __builtin_ctz(static_cast<unsigned>(mask));
    p += 16;
  }
#endif
  for (; p < end; ++p) {
    if (kReaderStops[static_cast<unsigned char>(*p)]) return p;
  }
  return end;
}

// First byte at or after p that the writer cannot copy as it is: the reader's stops plus '<', '>' and '&'.
inline const char* WriterStop(const char* p, const char* end) {
#if defined(__SSE2__)
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i backslash = _mm_set1_epi8('\\');
  const __m128i space = _mm_set1_epi8(0x20);
  const __m128i lt = _mm_set1_epi8('<');
  const __m128i gt = _mm_set1_epi8('>');
  const __m128i amp = _mm_set1_epi8('&');
  while (end - p >= 16) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    __m128i hit =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, backslash)), _mm_cmplt_epi8(v, space));
    hit = _mm_or_si128(
        hit, _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, lt), _mm_cmpeq_epi8(v, gt)), _mm_cmpeq_epi8(v, amp)));
    int mask = _mm_movemask_epi8(hit);
    if (mask != 0) return p + __builtin_ctz(static_cast<unsigned>(mask));
    p += 16;
  }
#endif
  for (; p < end; ++p) {
    unsigned char c = static_cast<unsigned char>(*p);
    if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80 || c == '<' || c == '>' || c == '&') return p;
  }
  return end;
}

}  // namespace qvjson::scan
