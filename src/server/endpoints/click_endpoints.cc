// GET /click_url and /imp_url.
#include <charconv>
#include <functional>
#include <string>

#include "qvdb/qvdb.h"
#include "qvlogger/log.h"
#include "qvmarkup/escape.h"
#include "qvmongo/notices.h"
#include "server/endpoints/request_fields.h"
#include "server/endpoints/tracking_details.h"
#include "server/endpoints/tracking_endpoints.h"

namespace server {
namespace {

// The whole text as a decimal integer, or nullopt.
std::optional<int64_t> DecimalId(std::string_view text) {
  int64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && EqualsIgnoreCase(text.substr(0, prefix.size()), prefix);
}

// The viewer's click preference, which later bids of that cookie id read.
void UpsertCookieSync(const qvrequest::ProcessDetails& details) {
  using qvrequest::DetailText;
  const qvdb::Arg args[] = {DetailText(details, "bannerid"), DetailText(details, "cookieid"),
                            DetailText(details, "bidid"), DetailText(details, "campaignid")};
  auto [rows, err] = qvdb::DbConnect().Query(
      "INSERT INTO rv_qv_dsp_cookie_sync (adid, cookieid, bidid, campaignid) VALUES (?, ?, ?, ?) "
      "ON DUPLICATE KEY UPDATE adid = VALUES(adid), bidid = VALUES(bidid), campaignid = VALUES(campaignid)",
      args);
  if (err) QV_LOG("Error in inserting data in ", "rv_qv_dsp_cookie_sync", " : ", err);
}

// Redirects the click to its banner's landing page when `stored` is that page, else answers 400.
void AnswerClick(const qvrequest::ProcessDetails& details, const std::optional<std::string>& stored,
                 HttpResponse& response) {
  std::optional<std::string> location = LandingRedirect(qvrequest::DetailText(details, "oadest"), stored);
  if (!location) {
    response.status = 400;
    response.SetHeader("Content-Type", "text/plain; charset=utf-8");
    response.body = "The click does not lead to its banner's landing page\n";
    return;
  }
  SeeOther(response, *location);
}

// The landing page `lookup` gives for the click's banner; nullopt when the click names none.
std::optional<std::string> StoredLandingUrl(const qvrequest::ProcessDetails& details,
                                            const std::function<std::optional<std::string>(int64_t)>& lookup) {
  auto bannerid = DecimalId(qvrequest::DetailText(details, "bannerid"));
  if (!bannerid || !lookup) return std::nullopt;
  return lookup(*bannerid);
}

}  // namespace

std::optional<std::string> LandingRedirect(std::string_view oadest, const std::optional<std::string>& stored) {
  if (!stored || oadest != *stored) return std::nullopt;
  std::string_view url = *stored;
  size_t scheme = StartsWithIgnoringCase(url, "https://") ? 8 : StartsWithIgnoringCase(url, "http://") ? 7 : 0;
  if (scheme == 0) return std::nullopt;
  size_t host_end = url.find_first_of("/?#", scheme);
  if (host_end == scheme) return std::nullopt;  // no host: "https:///x" would lead the browser elsewhere
  for (unsigned char c : url) {
    if (c < 0x20 || c == 0x7f) return std::nullopt;  // nothing may end or split the Location header
  }
  return std::string(url);
}

void SeeOther(HttpResponse& response, const std::string& location) {
  response.status = 303;
  response.SetHeader("Location", location);
  response.SetHeader("Content-Type", "text/html; charset=utf-8");
  response.body = "<a href=\"";
  qvmarkup::AppendMarkupText(response.body, location);
  response.body += "\">See Other</a>.\n";
}

void TrackingEndpoints::processClickUrl(const HttpRequest& request, HttpResponse& response) const {
  const qvrequest::ProcessDetails details = ClickDetails(ParseQuery(request.query));
  if (!qvmongo::MongoSaveClickImpression(details, qvmongo::kClick)) {
    QV_LOG("Error in updating click count in Mongodb");
  }
  UpsertCookieSync(details);
  AnswerClick(details, StoredLandingUrl(details, landing_url), response);
}

void TrackingEndpoints::shedClickUrl(const HttpRequest& request, HttpResponse& response) const {
  const qvrequest::ProcessDetails details = ClickDetails(ParseQuery(request.query));
  QV_LOG("Error in updating click count in Mongodb");
  AnswerClick(details, StoredLandingUrl(details, known_landing_url), response);
}

void TrackingEndpoints::processImpUrl(const HttpRequest& request, HttpResponse& response) const {
  response.status = 200;
  const qvrequest::ProcessDetails details = ImpressionDetails(ParseQuery(request.query));
  if (!qvmongo::MongoSaveClickImpression(details, qvmongo::kImpression)) {
    QV_LOG("Error in updating impression count in Mongodb");
  }
}

void TrackingEndpoints::shedImpUrl(const HttpRequest&, HttpResponse& response) const {
  response.status = 200;
  QV_LOG("Error in updating impression count in Mongodb");
}

}  // namespace server
