// GET /win_notice, /billing_notice and /loss_notice.
#include <openssl/crypto.h>

#include <chrono>
#include <ctime>
#include <string>

#include "json/utf8.h"
#include "qvdb/qvdb.h"
#include "qvlogger/log.h"
#include "qvmarkup/notice_urls.h"
#include "qvmongo/notices.h"
#include "qvmongo/stamp.h"
#include "server/endpoints/request_fields.h"
#include "server/endpoints/tracking_details.h"
#include "server/endpoints/tracking_endpoints.h"

namespace server {
namespace {

// Whether the notice carries the signature of its bid id that the bidder put into the notice URLs.
bool SignedByUs(const QueryValues& query, const std::string& notice_secret) {
  const std::string given = FirstQueryValue(query, std::string(qvmarkup::kNoticeSignatureKey));
  const std::string expected = qvmarkup::NoticeSignature(notice_secret, FirstQueryValue(query, "bidid"));
  return !expected.empty() && given.size() == expected.size() &&
         CRYPTO_memcmp(given.data(), expected.data(), given.size()) == 0;
}

// The notice details with "url": the host the exchange addressed, then the path and query of the call.
qvrequest::ProcessDetails NoticeDetails(const HttpRequest& request, const QueryValues& query) {
  qvrequest::ProcessDetails details = getProcessDetails(query);
  details["url"] = qvjson::utf8::Repaired(request.host + request.target);
  return details;
}

// "yyyy-mm-dd hh:mm:ss" of now in UTC.
std::string UtcNow() {
  std::time_t seconds = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  return qvmongo::DateTimeText(utc);
}

void InsertPriceRow(const qvrequest::ProcessDetails& details) {
  const std::string& adid = qvrequest::DetailText(details, "adid");
  const double price = PriceRowPrice(adid, qvrequest::DetailText(details, "price"));
  const std::string datetime = UtcNow();
  const qvdb::Arg args[] = {adid, price, datetime};
  auto [rows, err] =
      qvdb::DbConnect().Query("INSERT INTO rv_qorv_data_dsp_prices (ad_id, price, datetime) VALUES (?, ?, ?)", args);
  if (err) QV_LOG("Error in inserting data in ", "rv_qorv_data_dsp_prices", " : ", err);
}

}  // namespace

double PriceRowPrice(std::string_view adid, std::string_view price_text) {
  return adid == "SCREENING" ? 0 : qvmongo::NoticePrice(price_text);
}

void TrackingEndpoints::processWinnotice(const HttpRequest&, HttpResponse& response) const {
  response.status = 200;  // the billing notice is the one that counts
}

void TrackingEndpoints::processBillingnotice(const HttpRequest& request, HttpResponse& response) const {
  response.status = 200;
  const QueryValues query = ParseQuery(request.query);
  if (!SignedByUs(query, notice_secret)) {
    QV_LOG("Billing notice whose signature does not match its bid id: nothing recorded");
    return;
  }
  const qvrequest::ProcessDetails details = NoticeDetails(request, query);
  const qvmongo::NoticeSaved saved = qvmongo::MongoSaveWinLossNotice(details, qvmongo::kBillingNotice, admin_share);
  if (saved == qvmongo::NoticeSaved::kRepeated) return;  // counted once already, price row included
  if (saved == qvmongo::NoticeSaved::kNotStored) QV_LOG("Win Notice not inserted in Mongodb");
  if (qvmongo::UsableBidId(qvrequest::DetailText(details, "bidid"))) InsertPriceRow(details);
}

void TrackingEndpoints::shedBillingnotice(const HttpRequest& request, HttpResponse& response) const {
  response.status = 200;
  if (SignedByUs(ParseQuery(request.query), notice_secret)) QV_LOG("Win Notice not inserted in Mongodb");
}

void TrackingEndpoints::processLossnotice(const HttpRequest& request, HttpResponse& response) const {
  response.status = 200;
  const QueryValues query = ParseQuery(request.query);
  if (!SignedByUs(query, notice_secret)) {
    QV_LOG("Loss notice whose signature does not match its bid id: nothing recorded");
    return;
  }
  const qvrequest::ProcessDetails details = NoticeDetails(request, query);
  if (qvmongo::MongoSaveWinLossNotice(details, qvmongo::kLossNotice, admin_share) != qvmongo::NoticeSaved::kStored) {
    QV_LOG("Loss Notice not inserted in Mongodb");
  }
}

void TrackingEndpoints::shedLossnotice(const HttpRequest& request, HttpResponse& response) const {
  response.status = 200;
  if (SignedByUs(ParseQuery(request.query), notice_secret)) QV_LOG("Loss Notice not inserted in Mongodb");
}

}  // namespace server
