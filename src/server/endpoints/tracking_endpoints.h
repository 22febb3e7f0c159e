// The tracking routes, all GET and without a body: the win, billing and loss notices that the exchange calls
// after the auction, the click and impression URLs and the DMP pixel and cookie-sync redirect that the viewer's
// browser calls from the markup.
//
// Impressions answer 200 with an empty body, the pixel its image, the cookie-sync route its redirect, whatever
// the stores do. A click is redirected (303) only to a landing page the bidder itself issued for that banner and
// bid (the click URL's signature, click_signature.h), and only to an http or https URL; any other click is
// answered 400 and counts and writes nothing. Store failures of these are written to the log and otherwise
// ignored.
//
// Billing and loss notices are money: a notice that is not ours (its signature fails) or not for an impression
// the answer bid on is answered 200 and changes nothing; one that a store failure, a missing response record or
// an admin share that could not be read kept from being fully recorded is answered 503, so the exchange sends it
// again, and the copy completes what is missing without counting anything twice. Otherwise 200.
//
// The shed forms answer a call that no worker could start in time (too many calls already wait, or it waited
// past its limit): at once, as when every store fails, without asking the stores and recording nothing, with the
// log line of that failure (so a notice gets 503). A signed click is still redirected (the signature needs no
// store), uncounted; the pixel sends back the call's own cookie id.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "qvrequest/process_details.h"
#include "server/http/http_types.h"
#include "settings/settings.h"

namespace server {

struct TrackingEndpoints {
  std::string notice_secret;  // checks the signature of billing and loss notices and of clicks
  std::string public_host;    // host of the cookie-sync service
  // The admin share (percent) of the exchange with this id, 0 when there is none, nullopt when it could not be
  // read.
  std::function<std::optional<double>(int64_t dsp_id)> admin_share;

  void processWinnotice(const HttpRequest& request, HttpResponse& response) const;
  void processBillingnotice(const HttpRequest& request, HttpResponse& response) const;
  void processLossnotice(const HttpRequest& request, HttpResponse& response) const;
  void processClickUrl(const HttpRequest& request, HttpResponse& response) const;
  void processImpUrl(const HttpRequest& request, HttpResponse& response) const;
  void processDmpPixel(const HttpRequest& request, HttpResponse& response) const;
  void processRubiconDmpPixel(const HttpRequest& request, HttpResponse& response) const;

  void shedBillingnotice(const HttpRequest& request, HttpResponse& response) const;
  void shedLossnotice(const HttpRequest& request, HttpResponse& response) const;
  void shedClickUrl(const HttpRequest& request, HttpResponse& response) const;
  void shedImpUrl(const HttpRequest& request, HttpResponse& response) const;
  void shedDmpPixel(const HttpRequest& request, HttpResponse& response) const;
};

// The endpoints on the live stores: the admin share read from MySQL through an in-process cache of definite
// answers (60 seconds).
TrackingEndpoints LiveTrackingEndpoints(const settings::ServerSettings& config);

// The price of a billing notice's price row: 0 when `adid` is exactly "SCREENING", else `counted`, the price the
// notice counts.
double PriceRowPrice(std::string_view adid, double counted);

// The URL a click may be redirected to: its "oadest" when `sig` (the click URL's signature) holds under
// `secret` for the click's "bannerid", "oadest" and "bidid", and "oadest" is an absolute http or https URL with a
// host and no control characters; nullopt otherwise.
std::optional<std::string> ClickRedirect(const qvrequest::ProcessDetails& details, std::string_view sig,
                                         std::string_view secret);

// The Set-Cookie value of a cookie `name` = `value` that expires at the same local clock time on the next
// calendar day after `now`: the value without the bytes a cookie may not hold (quoted when it has a blank or
// comma), then "; Expires=" and the expiry as an HTTP date ("Tue, 01 Dec 2020 05:00:00 GMT"), then
// "; SameSite=None; Secure".
std::string CookieHeader(std::string_view name, std::string_view value, std::time_t now);

// The 43 bytes of the 1 x 1 GIF that the pixel answers.
const std::string& PixelImage();

// Answers 303 to `location` with a short hypertext note that links to it.
void SeeOther(HttpResponse& response, const std::string& location);

}  // namespace server
