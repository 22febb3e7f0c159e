// The video and audio searches' procedure arguments and their duration and bit-rate rules.
#include <gtest/gtest.h>

#include "qvgetad_models/vast_search.h"

namespace {

using qvgetad_models::VastBounds;

// At every linearity the mime types are joined with commas, and the five protocols, one of them
// repeated, come out as "1,2".
TEST(VastSearchCall, VideoArgumentsFollowTheLinearity) {
  const std::vector<std::string> mime = {"video/mp4", "video/webm"};
  const std::vector<int64_t> protocols = {2, 3, 5, 6, 2};
  struct Case {
    int64_t linearity;
    std::optional<int64_t> bound;
    const char* inwrap;
    const char* overlay;
  };
  // Linearity 0 passes no bound, while 1 to 3 pass through as they are; 2 sets inWrap to "0", and
  // 1 empties the overlay list.
  const Case cases[] = {
      {0, std::nullopt, "1,2", "image_overlay,VAST_OVERLAY_FORMAT_WRAPPER"},
      {1, 1, "1,2", ""},
      {2, 2, "0", "image_overlay,VAST_OVERLAY_FORMAT_WRAPPER"},
      {3, 3, "1,2", "image_overlay,VAST_OVERLAY_FORMAT_WRAPPER"},
  };
  for (const Case& c : cases) {
    const auto call = qvgetad_models::VideoSearchCall(mime, protocols, c.linearity);
    EXPECT_EQ(call.mime1, "video/mp4,video/webm");
    EXPECT_EQ(call.ctype2, "1,2");
    EXPECT_EQ(call.linearity, c.bound) << c.linearity;
    EXPECT_EQ(call.inWrap, c.inwrap) << c.linearity;
    EXPECT_EQ(call.overlay, c.overlay) << c.linearity;
  }
  // With no mime types or protocols, the joined arguments and the overlay are empty, and inWrap is
  // empty too except at linearity 2, which still gives "0".
  for (const Case& c : cases) {
    const auto empty = qvgetad_models::VideoSearchCall({}, {}, c.linearity);
    EXPECT_EQ(empty.mime1, "");
    EXPECT_EQ(empty.ctype2, "");
    EXPECT_EQ(empty.inWrap, c.linearity == 2 ? "0" : "");
    EXPECT_EQ(empty.overlay, "");
  }
}

TEST(VastSearchCall, AudioArgumentsHaveNoLinearityOrOverlay) {
  // The protocols {11, 12, 7} come out as "4,3"; inWrap is "1,2" and there is no linearity bound.
  const auto call = qvgetad_models::AudioSearchCall({"audio/mp4"}, {11, 12, 7});
  EXPECT_EQ(call.mime1, "audio/mp4");
  EXPECT_EQ(call.ctype2, "4,3");
  EXPECT_EQ(call.inWrap, "1,2");
  EXPECT_FALSE(call.linearity);
  EXPECT_EQ(call.overlay, "");
}

qvgetad::GetAd WithDuration(std::optional<int64_t> seconds) {
  qvgetad::GetAd ad;
  // std::nullopt leaves the duration NULL.
  if (seconds) ad.Vast_video_duration = {*seconds, true};
  return ad;
}

TEST(VastFilters, DurationBoundsWithAndWithoutExtension) {
  struct Case {
    VastBounds bounds;
    std::optional<int64_t> duration;
    bool kept;
  };
  // A maximum of 30 with a 10-second extension keeps 40 and drops 41; an extension of -1 lifts the
  // upper bound. Without one, 30 stays and 31 goes. A NULL or 0 duration passes even a minimum of
  // 15.
  const Case cases[] = {
      {{.maxDuration = 30, .maxExtended = 10}, 40, true},
      {{.maxDuration = 30, .maxExtended = 10}, 41, false},
      {{.maxDuration = 30, .maxExtended = -1}, 41, true},
      {{.maxDuration = 30}, 31, false},
      {{.maxDuration = 30}, 30, true},
      {{.minDuration = 15}, 10, false},
      {{.minDuration = 15}, 20, true},
      {{.minDuration = 15, .maxDuration = 30}, 14, false},
      {{.minDuration = 15, .maxDuration = 30}, 15, true},
      {{.minDuration = 15, .maxDuration = 30}, std::nullopt, true},
      {{.minDuration = 15, .maxDuration = 30}, 0, true},
      {{}, 999, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(qvgetad_models::DurationFits(WithDuration(c.duration), c.bounds), c.kept)
        << c.bounds.minDuration << "-" << c.bounds.maxDuration << "+" << c.bounds.maxExtended << " "
        << c.duration.value_or(-99);
  }
}

TEST(VastFilters, BitRateReadsOnlyWholeNumbers) {
  // Only text that is wholly an integer, sign allowed, is read. "1500kbps" and " 15" read as 0,
  // "-3" reads as -3, and NULL or "" read as 0.
  const std::pair<std::optional<std::string>, int64_t> cases[] = {{std::nullopt, 0}, {"", 0},    {"1500kbps", 0},
                                                                  {"1500", 1500},    {" 15", 0}, {"-3", -3}};
  for (const auto& [text, rate] : cases) {
    qvgetad::GetAd ad;
    if (text) ad.Vast_video_bitrate = {*text, true};
    EXPECT_EQ(qvgetad_models::BitRateOf(ad), rate) << text.value_or("NULL");
  }
  struct Case {
    VastBounds bounds;
    int64_t rate;
    bool kept;
  };
  // Both bounds are inclusive, a rate of 0 passes a maximum of 1000, and default bounds keep every
  // rate.
  const Case fits[] = {
      {{.minBitRate = 500}, 500, true},
      {{.minBitRate = 500}, 499, false},
      {{.maxBitRate = 1000}, 1500, false},
      {{.maxBitRate = 1000}, 0, true},
      {{.minBitRate = 500, .maxBitRate = 1000}, 1000, true},
      {{}, 123456, true},
  };
  for (const Case& c : fits) {
    EXPECT_EQ(qvgetad_models::BitRateFits(c.rate, c.bounds), c.kept) << c.rate;
  }
}

}  // namespace
