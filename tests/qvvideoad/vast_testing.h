// Shared set-up of the VAST builder tests: an ad with every field the documents read set to an ordinary value,
// the same ad with hostile values, a setup whose random sources and clock are fixed, and lookup caches filled
// beforehand, so a document comes out byte for byte the same on every run without any store.
#pragma once

#include <chrono>
#include <string>

#include "qvgetad/getad.h"
#include "qvredis/redis_client.h"
#include "qvrequest/request_details.h"
#include "qvvideoad/vast_setup.h"

namespace vast_testing {

inline const auto kNow = std::chrono::steady_clock::time_point(std::chrono::hours(1));
// The time of day of the documents: one day before the advertiser's campaign expires (FillLookups).
inline const std::chrono::system_clock::time_point kWallNow = std::chrono::sys_days(std::chrono::year(2026) / 12 / 30) +
                                                              std::chrono::hours(23) + std::chrono::minutes(59) +
                                                              std::chrono::seconds(59);
inline constexpr int64_t kSecondsToExpiry = 86400;
// The price the documents' bid offers.
inline constexpr double kPrice = 2.51;

inline qvgetad::GetAd OrdinaryAd() {
  qvgetad::GetAd ad;
  ad.Ad_id = 501;
  ad.Placement_id = 601;
  ad.Name = "Summer Sale";
  ad.Filename = "banner.jpeg";
  ad.Url = "https://shop.example/overlay";
  ad.Revenue = "2.5000";
  ad.Revenue_type = 1;
  ad.Vast_thirdparty_impression = "https://3p.example/imp?a=1&b=2";
  ad.Vast4_verificationurl1 = {"https://verify.example/v.js", true};
  ad.Vast4_adverificationtype1 = "1";
  ad.Iabcategory = {"IAB1,IAB2", true};
  ad.Width = ad.Height = -3;
  ad.Vast_type = 4;
  ad.Get_third_internal_type = 1;
  ad.Vast_video_duration = {30, true};
  ad.Vast_video_skip_duration = {"00:00:05", true};
  ad.Vast_video_skip_progress_duration = {"00:00:10", true};
  ad.Vast_video_clickthrough_url = {"https://shop.example/landing", true};
  ad.Vast_thirdparty_clicktracking = {"https://3p.example/click", true};
  ad.Vast_thirdparty_clickcustom = {"https://3p.example/custom", true};
  ad.Vast_video_delivery = {"progressive", true};
  ad.Vast_video_bitrate = {"1500", true};
  ad.Vast_video_type = {"video/x-mp4", true};
  ad.Vast_video_outgoing_filename = {"https://cdn.example/ad.mp4", true};
  ad.Vast_video_outgoing_filename1 = {"https://cdn.example/ad.webm", true};
  ad.Vast_video_type_1 = {"video/webm", true};
  ad.Vast_video_bitrate_1 = {"800", true};
  ad.Vast4_max_bitrate = {2000, true};
  ad.Vast4_min_bitrate = {500, true};
  ad.Vast_icon_filename = {"icons/logo.jpg", true};
  ad.Vast_icon_height = 20;
  ad.Vast_icon_width = 30;
  ad.Vast_icon_xposition = {10, true};
  ad.Vast_icon_yposition = {12, true};
  ad.Vast_icon_offset = {"00:00:01", true};
  ad.Vast_icon_duration = {"00:00:10", true};
  ad.Interactive_mediafile = "https://cdn.example/vpaid.js";
  ad.Is_mezzininefile = 1;
  ad.Mezzanine_en = 1;
  ad.Internal_file = "mezz.mp4";
  ad.Vast_4_1_url = "https://cdn.example/cc.vtt";
  ad.Vast_4_1_type_file = "2";
  ad.Vast_4_1_language = "1";
  ad.Ad_type = 2;
  ad.Vast_wrapper_url = "https://wrap.example/vast?x=1&y=2";
  ad.Vast_wrapper_fallbacknoads = 1;
  ad.Vast_wrapper_followadditional = 1;
  ad.Vast_overlay_format = {"image_overlay", true};
  ad.Vast_overlay_wrapper = {"https://wrap.example/overlay?x=1&y=2", true};
  ad.Vast_overlay_width = {300, true};
  ad.Vast_overlay_height = {50, true};
  ad.Vast_overlay_expanded_width = {600, true};
  ad.Vast_overlay_expanded_height = {100, true};
  ad.Vast_overlay_expandedminduration = {"00:00:15", true};
  return ad;
}

// XML's special characters, "]]>" also with a control character inside it, characters that XML 1.0 does not
// allow (BEL, ESC, SOH, U+FFFF, a byte that is no UTF-8) and some that it does (tab, "é").
inline constexpr char kHostile[] =
    "Tom & Jerry\x07 <b>\"q\" 'a' ]]> ]]\x1b> Caf\xc3\xa9\t\x01"
    "end\xef\xbf\xbf\xff";
// kHostile as a reader of the document gets it back: without the characters XML does not allow.
inline constexpr char kHostileKept[] = "Tom & Jerry <b>\"q\" 'a' ]]> ]]> Caf\xc3\xa9\tend";
inline constexpr char kHostileUrl[] = "https://x.example/?a=1&b=<c>]]>\"d\"\x07]]\x01>\x1f";

// Every text the documents write, from the ad or the request, made of XML's special characters.
inline qvgetad::GetAd HostileAd() {
  qvgetad::GetAd ad = OrdinaryAd();
  for (std::string* text : {&ad.Name,
                            &ad.Filename,
                            &ad.Url,
                            &ad.Revenue,
                            &ad.Vast_thirdparty_impression,
                            &ad.Vast4_verificationurl1.String,
                            &ad.Vast_video_skip_duration.String,
                            &ad.Vast_video_skip_progress_duration.String,
                            &ad.Vast_video_clickthrough_url.String,
                            &ad.Vast_thirdparty_clicktracking.String,
                            &ad.Vast_thirdparty_clickcustom.String,
                            &ad.Vast_video_delivery.String,
                            &ad.Vast_video_bitrate.String,
                            &ad.Vast_video_type.String,
                            &ad.Vast_video_outgoing_filename.String,
                            &ad.Vast_video_outgoing_filename1.String,
                            &ad.Vast_video_type_1.String,
                            &ad.Vast_video_bitrate_1.String,
                            &ad.Vast_icon_filename.String,
                            &ad.Vast_icon_offset.String,
                            &ad.Vast_icon_duration.String,
                            &ad.Interactive_mediafile,
                            &ad.Internal_file,
                            &ad.Vast_4_1_url,
                            &ad.Vast_wrapper_url,
                            &ad.Vast_overlay_wrapper.String,
                            &ad.Vast_overlay_expandedminduration.String,
                            &ad.Vast_creative_type.String}) {
    *text = kHostileUrl;
  }
  ad.Name = kHostile;
  ad.Iabcategory = {"IAB1,]]>,IAB2", true};
  return ad;
}

inline qvvideoad::VastSetup FixedSetup(qvvideoad::VastLookups& lookups) {
  qvvideoad::VastSetup setup;
  setup.settings.bases = qvmarkup::UrlBases::ForHost("bid.example");
  setup.settings.ad_server = "https://bid.example";
  setup.settings.fc_path = "https://bid.example/fc.php";
  setup.settings.category_authority = "https://iabtechlab.com/iab-content-taxonomy/";
  setup.settings.notice_secret = "test-secret";
  setup.seams.rand_token = [](int64_t n) { return std::string(static_cast<size_t>(2 * n), 'a'); };
  setup.seams.rand_number = [](int64_t) { return int64_t{4242}; };
  setup.seams.now = [] { return kNow; };
  setup.seams.utc_now = [] { return kWallNow; };
  setup.lookups = &lookups;
  return setup;
}

// Lookup caches holding the advertiser of campaign 601 and the names of the categories the ads name.
inline void FillLookups(qvvideoad::VastLookups& lookups, bool hostile = false) {
  lookups.Remember(601, qvvideoad::Cadv{77, hostile ? kHostile : "Acme Media", "2026-12-31T23:59:59Z"}, kNow);
  lookups.RememberCategory("IAB1", hostile ? kHostile : "Arts & Entertainment", kNow);
  lookups.RememberCategory("IAB2", "Automotive", kNow);
  lookups.RememberCategory("]]>", kHostile, kNow);
}

inline qvrequest::RequestDetails Details(bool hostile = false) {
  qvrequest::RequestDetails details;
  details.Set("dsp_id", int64_t{5});
  details.Set("Host", std::string(hostile ? kHostile : "bid.example"));
  details.Set("dmp_pixel", std::string(hostile ? kHostileUrl : ""));
  return details;
}

// A cache client that is never asked (the lookups are filled): it points at a closed port.
const qvredis::RedisClient& UnusedRedis();

}  // namespace vast_testing
