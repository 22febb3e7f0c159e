#include "qvmongo/notices.h"
#include "qvlogger/recovered_failure.h"

#include <chrono>
#include <cmath>
#include <exception>
#include <string>

#include "json/utf8.h"
#include "qvextrafunc/number.h"
#include "qvlogger/log.h"
#include "qvmongo/bid_id.h"
#include "qvmongo/connection.h"
#include "qvmongo/insert.h"
#include "qvmongo/notice_record.h"
#include "qvmongo/response_update.h"
#include "qvmongo/stamp.h"

namespace qvmongo {
namespace {

using qvrequest::DetailText;

// Each billing notice pushes its impression id here; a notice whose id is already listed matches no record.
constexpr char kBilledImpressions[] = "billed_impids";

std::string Utf8(const qvrequest::ProcessDetails& details, std::string_view key) {
  return qvjson::utf8::Repaired(DetailText(details, key));
}

// Owns the BSON documents of one update.
struct UpdateDocuments {
  UpdateDocuments() {
    bson_init(&filter);
    bson_init(&update);
  }
  ~UpdateDocuments() {
    bson_destroy(&filter);
    bson_destroy(&update);
  }
  bson_t filter;
  bson_t update;
};

// {$inc: {counter: 1}} on the record `objid`.
void CountOne(UpdateDocuments& docs, const ObjectId& objid, const char* counter) {
  BSON_APPEND_OID(&docs.filter, "_id", &objid.oid());
  bson_t inc;
  BSON_APPEND_DOCUMENT_BEGIN(&docs.update, "$inc", &inc);
  BSON_APPEND_INT32(&inc, counter, 1);
  bson_append_document_end(&docs.update, &inc);
}

// One win of `price` with `share` of it for the exchange, unless `impid` was billed before.
void CountWin(UpdateDocuments& docs, const ObjectId& objid, const std::string& impid, double price, double share) {
  BSON_APPEND_OID(&docs.filter, "_id", &objid.oid());
  bson_t not_billed;
  BSON_APPEND_DOCUMENT_BEGIN(&docs.filter, kBilledImpressions, &not_billed);
  bson_append_utf8(&not_billed, "$ne", -1, impid.data(), static_cast<int>(impid.size()));
  bson_append_document_end(&docs.filter, &not_billed);

  bson_t inc, push;
  BSON_APPEND_DOCUMENT_BEGIN(&docs.update, "$inc", &inc);
  BSON_APPEND_INT32(&inc, "win_notice", 1);
  BSON_APPEND_DOUBLE(&inc, "price", price);
  BSON_APPEND_DOUBLE(&inc, "adminshare", share);
  bson_append_document_end(&docs.update, &inc);
  BSON_APPEND_DOCUMENT_BEGIN(&docs.update, "$push", &push);
  bson_append_utf8(&push, kBilledImpressions, -1, impid.data(), static_cast<int>(impid.size()));
  bson_append_document_end(&docs.update, &push);
}

// The parsed bid id and its opened response collection, or false after the failure was logged.
bool OpenResponses(const qvrequest::ProcessDetails& details, BidIdParts& parts, CollectionResult& opened) {
  std::string problem;
  if (!ParseBidId(DetailText(details, "bidid"), parts, problem)) {
    qvlogger::LogRecoveredFailure(problem);
    return false;
  }
  opened = MongoCollection("qvresponse_" + std::string(parts.stamp));
  return !opened.err;
}

NoticeSaved SaveNotice(const qvrequest::ProcessDetails& details, int NoticeType, const AdminShareOf& admin_share) {
  const std::string stamp = tableSuffix(LocalTime(std::chrono::system_clock::now()));
  const bool billing = NoticeType == kBillingNotice;
  BidIdParts parts;
  CollectionResult responses;
  if (!OpenResponses(details, parts, responses)) return NoticeSaved::kNotStored;
  ResponseKeys found;
  if (FindResponse(responses.collection, parts.objid, found) != Lookup::kFound) {
    QV_LOG("Error : Cannot find ID in response collection table");
    return NoticeSaved::kNotStored;
  }

  const std::string& price_text = DetailText(details, "price");
  const bool screening = billing && price_text == "SCREENING";
  SerializeWinLossNoticeData record;
  record.Url = Utf8(details, "url");
  record.Bidid = qvjson::utf8::Repaired(parts.trimmed);
  record.AuctionID = Utf8(details, "auctionId");
  record.Price = screening ? 0 : NoticePrice(price_text);
  record.Currency = Utf8(details, "currency");
  record.Impid = Utf8(details, "impid");
  record.Seatid = Utf8(details, "seatid");
  record.Adid = Utf8(details, "adid");

  UpdateDocuments docs;
  if (billing) {
    record.RequestID = found.requestid;
    record.Screening = screening ? 1 : 0;
    if (screening) {
      CountOne(docs, parts.objid, "test_win_notice");
    } else {
      const double share = admin_share ? admin_share(found.bidderid) : 0;
      CountWin(docs, parts.objid, record.Impid, record.Price, share / 100 * record.Price);
    }
  } else {
    record.Lossid = Utf8(details, "lossid");
    CountOne(docs, parts.objid, "loss_notice");
  }
  Lookup updated = UpdateResponse(responses.collection, docs.filter, docs.update, false);
  if (updated == Lookup::kNotFound && billing && !screening) {
    QV_LOG("Billing notice of an impression already billed: not counted again");
    return NoticeSaved::kRepeated;
  }
  if (updated != Lookup::kFound) {
    if (updated == Lookup::kNotFound) QV_LOG("Error : Cannot find ID in response collection table");
    return NoticeSaved::kNotStored;
  }
  if (!billing) QV_LOG("Response Updated");

  CollectionResult notices = MongoCollection((billing ? "qvwinnotice_" : "qvlossnotice_") + stamp);
  if (notices.err) {
    QV_LOG("Error :", notices.err);
    return NoticeSaved::kNotStored;
  }
  record.Datetime = DateTimeText(LocalTime(std::chrono::system_clock::now()));
  if (!InsertRecord(notices.collection, record)) return NoticeSaved::kNotStored;
  if (billing) {
    QV_LOG("Response Updated");
    QV_LOG("Win Notice Inserted");
  } else {
    QV_LOG("Loss Notice Inserted");
  }
  return NoticeSaved::kStored;
}

bool SaveClickImpression(const qvrequest::ProcessDetails& details, int Type) {
  BidIdParts parts;
  CollectionResult responses;
  if (!OpenResponses(details, parts, responses)) return false;
  UpdateDocuments docs;
  CountOne(docs, parts.objid, Type == kClick ? "click" : "impression");
  Lookup updated = UpdateResponse(responses.collection, docs.filter, docs.update, true);
  if (updated == Lookup::kNotFound) QV_LOG("Cannot find ID in response collection table");
  return updated == Lookup::kFound;
}

}  // namespace

bool UsableBidId(std::string_view bid_id) {
  BidIdParts parts;
  std::string problem;
  return ParseBidId(bid_id, parts, problem);
}

double NoticePrice(std::string_view price_text) {
  double price = qvextrafunc::StringToFloat(price_text);
  if (!(price > 0) || !std::isfinite(price)) return 0;
  return price / 1000;
}

NoticeSaved MongoSaveWinLossNotice(const qvrequest::ProcessDetails& details, int NoticeType,
                                   const AdminShareOf& admin_share) {
  try {
    return SaveNotice(details, NoticeType, admin_share);
  } catch (const std::exception& failure) {
    qvlogger::LogRecoveredFailure(failure.what());
  } catch (...) {
    qvlogger::LogRecoveredFailure("unknown failure while storing the notice");
  }
  return NoticeSaved::kNotStored;
}

bool MongoSaveClickImpression(const qvrequest::ProcessDetails& details, int Type) {
  try {
    return SaveClickImpression(details, Type);
  } catch (const std::exception& failure) {
    qvlogger::LogRecoveredFailure(failure.what());
  } catch (...) {
    qvlogger::LogRecoveredFailure("unknown failure while counting the event");
  }
  return false;
}

}  // namespace qvmongo
