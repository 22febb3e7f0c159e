/*
 * Tests three separate helpers: duration formatting, strict Base64 decoding, and Getgzip's
 * inflating of request bodies. Each test walks a table of inputs and expected results. The local
 * Base64 encoder produces wrapped Base64 text so Getgzip can be checked on encoded, line-broken
 * input as well as on raw gzip bytes.
 */
#include <gtest/gtest.h>

#include "qvlogger/elapsed.h"
#include "server/endpoints/gzip_body.h"

namespace {

using std::chrono::nanoseconds;

// Values under one second use a single unit, with trailing zeros dropped: 1'500'000 ns is 1.5 ms,
// shown as "1.5ms". From one minute up, hours, minutes and seconds are spelled out: 62'500'000'000
// ns is 62.5 s, shown as "1m2.5s". A negative value keeps its sign.
TEST(FormatDuration, UnitsAndFractions) {
  struct Case {
    int64_t ns;
    std::string want;
  } cases[] = {
      {0, "0s"},
      {1, "1ns"},
      {999, "999ns"},
      {1'000, "1\xC2\xB5s"},
      {350'500, "350.5\xC2\xB5s"},
      {1'234'567, "1.234567ms"},
      {1'500'000, "1.5ms"},
      {999'999'999, "999.999999ms"},
      {1'000'000'000, "1s"},
      {2'000'321'000, "2.000321s"},
      {62'500'000'000, "1m2.5s"},
      {3'600'000'000'000, "1h0m0s"},
      {3'723'000'000'001, "1h2m3.000000001s"},
      {-1'500'000, "-1.5ms"},
  };
  for (const auto& c : cases) EXPECT_EQ(qvlogger::FormatDuration(nanoseconds(c.ns)), c.want) << c.ns;
}

// CR and LF are skipped, but a blank is refused. The text must be padded to whole four-character
// groups, with "=" only at the end. Empty input fails.
TEST(Base64, StrictStandardAlphabetWithPadding) {
  struct Case {
    std::string in;
    bool ok;
    std::string out;
  } cases[] = {
      {"aGVsbG8=", true, "hello"},  {"aGVs\r\nbG8=\n", true, "hello"},
      {"aGVsbG8h", true, "hello!"}, {"aGVsbA==", true, "hell"},
      {"aGVsbG8", false, ""},    // missing its closing "="
      {"aGV=bG8=", false, ""},   // "=" in the middle
      {"aGVs bG8=", false, ""},  // a blank is not a line break
      {"aGVs_G8=", false, ""},   // URL alphabet
      {"{\"id\":1}", false, ""},    {"", false, ""},
  };
  for (const auto& c : cases) {
    std::string out;
    EXPECT_EQ(server::DecodeStrictBase64(c.in, out), c.ok) << c.in;
    if (c.ok) {
      EXPECT_EQ(out, c.out) << c.in;
    }
  }
}

// Standard alphabet with "=" padding. A newline follows the group that starts at byte 54, and
// every 57 bytes after that, so each line holds 19 groups of four characters.
std::string Base64(const std::string& bytes) {
  static const char* kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (size_t i = 0; i < bytes.size(); i += 3) {
    // Up to three bytes are packed into 24 bits. A missing byte stays zero, and its output
    // character becomes "="; two input bytes, for example, end in one "=".
    uint32_t n = static_cast<unsigned char>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) n |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    if (i + 2 < bytes.size()) n |= static_cast<unsigned char>(bytes[i + 2]);
    out += kAlphabet[n >> 18 & 63];
    out += kAlphabet[n >> 12 & 63];
    out += i + 1 < bytes.size() ? kAlphabet[n >> 6 & 63] : '=';
    out += i + 2 < bytes.size() ? kAlphabet[n & 63] : '=';
    if (i % 57 == 54) out += '\n';
  }
  return out;
}

// Getgzip recognises gzip on its own, both raw and as Base64 text. Appended members are joined. A
// body cut before the trailer still succeeds once all data is inflated, while a five-byte header
// yields kNotGzip.
TEST(Getgzip, RawBase64ConcatenatedAndDamagedStreams) {
  const std::string json = "{\"id\":\"req-1\",\"imp\":[{\"id\":\"1\"}]}";
  const std::string gz = server::GzipCompress(json);
  struct Case {
    std::string name, body;
    server::InflateResult result;
    std::string out;
  } cases[] = {
      {"raw", gz, server::InflateResult::kOk, json},
      {"base64 with line breaks", Base64(gz), server::InflateResult::kOk, json},
      {"two members", gz + server::GzipCompress("tail"), server::InflateResult::kOk, json + "tail"},
      {"cut before the trailer", gz.substr(0, gz.size() - 6), server::InflateResult::kOk, json},
      {"empty", "", server::InflateResult::kNotGzip, ""},
      {"plain json", json, server::InflateResult::kNotGzip, ""},
      {"header only", gz.substr(0, 5), server::InflateResult::kNotGzip, ""},
  };
  for (const auto& c : cases) {
    std::string out;
    EXPECT_EQ(server::Getgzip(c.body, 1 << 20, out), c.result) << c.name;
    if (c.result == server::InflateResult::kOk) {
      EXPECT_EQ(out, c.out) << c.name;
    }
  }
}

// 64 MiB of spaces compresses below 100'000 bytes, which the assertion checks. The 8 MiB limit
// must therefore stop inflation with kTooLarge, with no more than the limit written.
TEST(Getgzip, BombStopsAtTheLimit) {
  const std::string bomb = server::GzipCompress(std::string(64 << 20, ' '));
  ASSERT_LT(bomb.size(), 100'000u);
  std::string out;
  EXPECT_EQ(server::Getgzip(bomb, 8 << 20, out), server::InflateResult::kTooLarge);
  EXPECT_LE(out.size(), 8u << 20);
}

}  // namespace
