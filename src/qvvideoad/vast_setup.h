// What a VAST builder needs beyond the ad and the request: the addresses and settings its URLs are made of, the
// sources of its random tokens and of the time, and its lookup caches.
//
// The process makes one setup per builder at start; tests replace the random sources and the clock so that a
// document comes out the same on every run, and fill their own lookup caches.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "qvmarkup/own_urls.h"
#include "qvvideoad/vast_lookups.h"
#include "settings/settings.h"

namespace qvvideoad {

struct VastSettings {
  qvmarkup::UrlBases bases;        // the bidder's own base, "https://" host ":8080"
  std::string ad_server;           // the ad server's base, "https://" host
  std::string fc_path;             // the ad server's event script, ad server + "/fc.php"
  std::string category_authority;  // the authority of the Category elements
  std::string notice_secret;       // signs the billing notice URL and the click URLs

  static VastSettings From(const settings::Settings& settings);
};

struct VastSeams {
  // n bytes as 2n hexadecimal digits (the ad serving id).
  std::function<std::string(int64_t n)> rand_token;
  // A number below 10^n (the viewable impression id).
  std::function<int64_t(int64_t n)> rand_number;
  // The time that the lookup caches expire by.
  std::function<std::chrono::steady_clock::time_point()> now;
  // The time of day that the campaign's expiry counts down from (<Expires>).
  std::function<std::chrono::system_clock::time_point()> utc_now;

  // The process's generator and the clocks.
  static VastSeams Live();
};

struct VastSetup {
  VastSettings settings;
  VastSeams seams = VastSeams::Live();
  VastLookups* lookups = nullptr;  // must outlive the setup
};

}  // namespace qvvideoad
