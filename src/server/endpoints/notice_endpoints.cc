// GET /win_notice, /billing_notice and /loss_notice.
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

constexpr int kSendAgain = 503;  // not fully recorded: the exchange sends the notice again

// Whether the notice carries a signature that the bidder put into the notice URLs of this bid id (and, in a
// short billing URL, of this impression id).
bool SignedByUs(const QueryValues& query, const std::string& notice_secret) {
  return qvmarkup::NoticeSignatureHolds(notice_secret, FirstQueryValue(query, "bidid"), FirstQueryValue(query, "impid"),
                                        FirstQueryValue(query, std::string(qvmarkup::kNoticeSignatureKey)));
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

// The price row of one billed impression, written once however often its notice comes: a row of the same bid id
// and impression id stays as it is. False when MySQL failed (logged).
bool InsertPriceRow(const qvrequest::ProcessDetails& details, double counted) {
  const std::string& adid = qvrequest::DetailText(details, "adid");
  const std::string datetime = UtcNow();
  const qvdb::Arg args[] = {adid, PriceRowPrice(adid, counted), datetime, qvrequest::DetailText(details, "bidid"),
                            qvrequest::DetailText(details, "impid")};
  auto [rows, err] = qvdb::DbConnect().Query(
      "INSERT INTO rv_qorv_data_dsp_prices (ad_id, price, datetime, bidid, impid) VALUES (?, ?, ?, ?, ?) "
      "ON DUPLICATE KEY UPDATE id = id",
      args);
  if (err) QV_LOG("Error in inserting data in ", "rv_qorv_data_dsp_prices", " : ", err);
  return !err;
}

}  // namespace

double PriceRowPrice(std::string_view adid, double counted) { return adid == "SCREENING" ? 0 : counted; }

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
  const qvmongo::NoticeResult result = qvmongo::MongoSaveWinLossNotice(details, qvmongo::kBillingNotice, admin_share);
  switch (result.saved) {
    case qvmongo::NoticeSaved::kRefused:
      return;
    case qvmongo::NoticeSaved::kNotStored:
      QV_LOG("Win Notice not inserted in Mongodb");
      response.status = kSendAgain;
      return;
    case qvmongo::NoticeSaved::kStored:
    case qvmongo::NoticeSaved::kRepeated:
      break;
  }
  // A screening notice bills nothing and leaves the impression's row to its real billing notice.
  if (qvrequest::DetailText(details, "price") == "SCREENING") return;
  // Written for a notice counted before too: its row may be what an earlier copy could not write.
  if (!InsertPriceRow(details, result.price)) response.status = kSendAgain;
}

void TrackingEndpoints::shedBillingnotice(const HttpRequest& request, HttpResponse& response) const {
  response.status = kSendAgain;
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
  if (qvmongo::MongoSaveWinLossNotice(details, qvmongo::kLossNotice, admin_share).saved ==
      qvmongo::NoticeSaved::kNotStored) {
    QV_LOG("Loss Notice not inserted in Mongodb");
    response.status = kSendAgain;
  }
}

void TrackingEndpoints::shedLossnotice(const HttpRequest& request, HttpResponse& response) const {
  response.status = kSendAgain;
  if (SignedByUs(ParseQuery(request.query), notice_secret)) QV_LOG("Loss Notice not inserted in Mongodb");
}

}  // namespace server
