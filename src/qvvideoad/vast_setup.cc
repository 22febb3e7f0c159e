/*
 * Builds the live VAST setup parts: From derives every base URL and the secret from the server and
 * file settings, and Live binds the random sources and both clocks to the process's own.
 */
#include "qvvideoad/vast_setup.h"

#include "qvextrafunc/random.h"

namespace qvvideoad {

VastSettings VastSettings::From(const settings::Settings& settings) {
  VastSettings vast;
  vast.bases = qvmarkup::UrlBases::ForHost(settings.server.public_host, settings.server.public_port);
  vast.ad_server = "https://" + settings.server.public_host;
  vast.fc_path = vast.ad_server + "/fc.php";
  vast.category_authority = settings.files.category_authority_url;
  vast.notice_secret = settings.server.notice_secret;
  return vast;
}

VastSeams VastSeams::Live() {
  return VastSeams{
      .rand_token = qvextrafunc::RandToken,
      .rand_number = qvextrafunc::RandNumber,
      .now = [] { return std::chrono::steady_clock::now(); },
      .utc_now = [] { return std::chrono::system_clock::now(); },
  };
}

}  // namespace qvvideoad
