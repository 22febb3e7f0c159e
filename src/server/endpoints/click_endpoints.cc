// GET /click_url and /imp_url.
#include <optional>
#include <string>

#include "qvdb/qvdb.h"
#include "qvlogger/log.h"
#include "qvmarkup/click_signature.h"
#include "qvmarkup/escape.h"
#include "qvmongo/notices.h"
#include "server/endpoints/request_fields.h"
#include "server/endpoints/tracking_details.h"
#include "server/endpoints/tracking_endpoints.h"

namespace server {
namespace {

bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && EqualsIgnoreCase(text.substr(0, prefix.size()), prefix);
}

// Whether the browser may be sent to `url`: an absolute http or https URL with a host, nothing in it that could
// end or split the Location header.
bool RedirectableUrl(std::string_view url) {
  // scheme is the length of the matched prefix, which is also where the host starts: 8 or 7, or 0
  // when neither prefix matches, which refuses the URL.
  size_t scheme = StartsWithIgnoringCase(url, "https://") ? 8 : StartsWithIgnoringCase(url, "http://") ? 7 : 0;
  if (scheme == 0) return false;
  // host_end is npos when the host runs to the end of the URL; only a delimiter right after the
  // scheme means an empty host.
  size_t host_end = url.find_first_of("/?#", scheme);
  if (host_end == scheme) return false;  // no host: "https:///x" would lead the browser elsewhere
  // The scan covers the whole URL, scheme included. Any byte below 0x20, such as CR or LF, is
  // refused, and so is DEL; bytes from 0x80 up pass.
  for (unsigned char c : url) {
    if (c < 0x20 || c == 0x7f) return false;
  }
  return true;
}

// The viewer's click preference, which later bids of that cookie id read.
void UpsertCookieSync(const qvrequest::ProcessDetails& details) {
  using qvrequest::DetailText;
  // The arguments are bound in the order of the column list, so the banner id is stored as adid.
  const qvdb::Arg args[] = {DetailText(details, "bannerid"), DetailText(details, "cookieid"),
                            DetailText(details, "bidid"), DetailText(details, "campaignid")};
  // When the insert meets an existing key, that row's adid, bidid and campaignid are replaced and
  // its cookieid is kept.
  auto [rows, err] = qvdb::DbConnect().Query(
      "INSERT INTO rv_qv_dsp_cookie_sync (adid, cookieid, bidid, campaignid) VALUES (?, ?, ?, ?) "
      "ON DUPLICATE KEY UPDATE adid = VALUES(adid), bidid = VALUES(bidid), campaignid = VALUES(campaignid)",
      args);
  // A failed write is only logged, and the caller still redirects.
  if (err) QV_LOG("Error in inserting data in ", "rv_qv_dsp_cookie_sync", " : ", err);
}

// Both click routes send this answer when ClickRedirect gives no location.
void RefuseClick(HttpResponse& response) {
  response.status = 400;
  response.SetHeader("Content-Type", "text/plain; charset=utf-8");
  response.body = "The click does not lead to a landing page of this bidder's ads\n";
}

}  // namespace

// The signature is checked first, over the banner id, oadest and the bid id. A mismatch, or an
// oadest that fails RedirectableUrl, gives nullopt; otherwise oadest is returned unchanged as the
// location.
std::optional<std::string> ClickRedirect(const qvrequest::ProcessDetails& details, std::string_view sig,
                                         std::string_view secret) {
  using qvrequest::DetailText;
  const std::string& oadest = DetailText(details, "oadest");
  if (!qvmarkup::ClickSignatureHolds(secret, DetailText(details, "bannerid"), oadest, DetailText(details, "bidid"),
                                     sig) ||
      !RedirectableUrl(oadest)) {
    return std::nullopt;
  }
  return oadest;
}

// A 303 makes the browser follow with GET. The body carries a link for clients that do not follow,
// and the location is escaped as markup text so it stays inside the href.
void SeeOther(HttpResponse& response, const std::string& location) {
  response.status = 303;
  response.SetHeader("Location", location);
  response.SetHeader("Content-Type", "text/html; charset=utf-8");
  response.body = "<a href=\"";
  qvmarkup::AppendMarkupText(response.body, location);
  response.body += "\">See Other</a>.\n";
}

// The order is: the signature is checked before any store is touched, then the click count goes to
// Mongo, then the cookie-sync row is written, then the redirect is sent. A store failure is logged
// but still ends in the 303.
void TrackingEndpoints::processClickUrl(const HttpRequest& request, HttpResponse& response) const {
  const QueryValues query = ParseQuery(request.query);
  const qvrequest::ProcessDetails details = ClickDetails(query);
  const std::optional<std::string> location =
      ClickRedirect(details, FirstQueryValue(query, std::string(qvmarkup::kClickSignatureKey)), notice_secret);
  // A click of a URL the bidder did not issue is nobody's click: it counts nothing and writes no preference.
  if (!location) return RefuseClick(response);
  if (!qvmongo::MongoSaveClickImpression(details, qvmongo::kClick)) {
    QV_LOG("Error in updating click count in Mongodb");
  }
  UpsertCookieSync(details);
  SeeOther(response, *location);
}

// Touches no store but logs the click count as failed. A signed click still gets its redirect and
// an unsigned one still gets 400.
void TrackingEndpoints::shedClickUrl(const HttpRequest& request, HttpResponse& response) const {
  const QueryValues query = ParseQuery(request.query);
  const std::optional<std::string> location = ClickRedirect(
      ClickDetails(query), FirstQueryValue(query, std::string(qvmarkup::kClickSignatureKey)), notice_secret);
  if (!location) return RefuseClick(response);
  QV_LOG("Error in updating click count in Mongodb");
  SeeOther(response, *location);
}

// The status is set first, so the answer is 200 with an empty body whether or not the count was
// saved; no signature is checked here.
void TrackingEndpoints::processImpUrl(const HttpRequest& request, HttpResponse& response) const {
  response.status = 200;
  const qvrequest::ProcessDetails details = ImpressionDetails(ParseQuery(request.query));
  if (!qvmongo::MongoSaveClickImpression(details, qvmongo::kImpression)) {
    QV_LOG("Error in updating impression count in Mongodb");
  }
}

// Skips the store entirely and still answers 200, logging the count as lost.
void TrackingEndpoints::shedImpUrl(const HttpRequest&, HttpResponse& response) const {
  response.status = 200;
  QV_LOG("Error in updating impression count in Mongodb");
}

}  // namespace server
