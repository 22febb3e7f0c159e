#include "qvmongo/notices.h"
#include "qvlogger/recovered_failure.h"

#include <openssl/evp.h>

#include <chrono>
#include <cmath>
#include <exception>
#include <optional>
#include <stdexcept>
#include <string>

#include "json/utf8.h"
#include "qvextrafunc/number.h"
#include "qvlogger/log.h"
#include "qvmongo/answered_bids.h"
#include "qvmongo/bid_id.h"
#include "qvmongo/connection.h"
#include "qvmongo/insert.h"
#include "qvmongo/notice_record.h"
#include "qvmongo/response_update.h"
#include "qvmongo/stamp.h"

namespace qvmongo {
namespace {

using qvrequest::DetailText;

// The impression ids each kind of notice has counted, one list per kind in the response record: a notice whose
// impression id stands in its list matches no record in the counting update.
constexpr char kBilledImpressions[] = "billed_impids";
constexpr char kScreenedImpressions[] = "screened_impids";
constexpr char kLostImpressions[] = "lost_impids";

// The _id of the notice record of one bid and impression: the first 12 bytes of the SHA-256 of the bid id, a NUL
// byte (which no bid id holds) and the impression id.
ObjectId NoticeObjectId(std::string_view bid_id, std::string_view impid) {
  std::string named(bid_id);
  named.push_back('\0');
  named.append(impid);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(named.data(), named.size(), digest, &length, EVP_sha256(), nullptr) != 1 || length < 12) {
    throw std::runtime_error("the notice record's id could not be made");
  }
  bson_oid_t oid;
  bson_oid_init_from_data(&oid, digest);
  return ObjectId(oid);
}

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

// Narrows `docs` to a record whose list `counted_list` does not hold `impid` yet, and adds `impid` to that list.
void OncePerImpression(UpdateDocuments& docs, const char* counted_list, const std::string& impid) {
  bson_t not_counted, push;
  BSON_APPEND_DOCUMENT_BEGIN(&docs.filter, counted_list, &not_counted);
  bson_append_utf8(&not_counted, "$ne", -1, impid.data(), static_cast<int>(impid.size()));
  bson_append_document_end(&docs.filter, &not_counted);
  BSON_APPEND_DOCUMENT_BEGIN(&docs.update, "$push", &push);
  bson_append_utf8(&push, counted_list, -1, impid.data(), static_cast<int>(impid.size()));
  bson_append_document_end(&docs.update, &push);
}

// One win of `price` with `share` of it for the exchange.
void CountWin(UpdateDocuments& docs, const ObjectId& objid, double price, double share) {
  BSON_APPEND_OID(&docs.filter, "_id", &objid.oid());
  bson_t inc;
  BSON_APPEND_DOCUMENT_BEGIN(&docs.update, "$inc", &inc);
  BSON_APPEND_INT32(&inc, "win_notice", 1);
  BSON_APPEND_DOUBLE(&inc, "price", price);
  BSON_APPEND_DOUBLE(&inc, "adminshare", share);
  bson_append_document_end(&docs.update, &inc);
}

// The parsed bid id and its opened response collection; nullopt once both are there. Otherwise why not:
// kRefused for a bid id that does not parse (logged), kNotStored when MongoDB cannot be reached.
std::optional<NoticeSaved> OpenResponses(const qvrequest::ProcessDetails& details, BidIdParts& parts,
                                         CollectionResult& opened) {
  std::string problem;
  if (!ParseBidId(DetailText(details, "bidid"), parts, problem)) {
    qvlogger::LogRecoveredFailure(problem);
    return NoticeSaved::kRefused;
  }
  opened = MongoCollection("qvresponse_" + std::string(parts.stamp));
  if (opened.err) return NoticeSaved::kNotStored;
  return std::nullopt;
}

NoticeResult SaveNotice(const qvrequest::ProcessDetails& details, int NoticeType, const AdminShareOf& admin_share) {
  const std::string stamp = tableSuffix(LocalTime(std::chrono::system_clock::now()));
  const bool billing = NoticeType == kBillingNotice;
  const std::string& price_text = DetailText(details, "price");
  const bool screening = billing && price_text == "SCREENING";
  const char* counted_list = !billing ? kLostImpressions : screening ? kScreenedImpressions : kBilledImpressions;
  const std::string impid = Utf8(details, "impid");

  BidIdParts parts;
  CollectionResult responses;
  if (std::optional<NoticeSaved> failed = OpenResponses(details, parts, responses)) return {*failed};
  ResponseKeys found;
  if (Lookup lookup = FindResponse(responses.collection, parts.objid, counted_list, impid, found);
      lookup != Lookup::kFound) {
    if (lookup == Lookup::kNotFound) QV_LOG("Error : Cannot find ID in response collection table");
    return {NoticeSaved::kNotStored};
  }
  const std::optional<double> bid_price = BidPriceFor(found.data, impid);
  if (!bid_price) {
    QV_LOG("Notice for an impression the answer did not bid on: nothing recorded");
    return {NoticeSaved::kRefused};
  }

  SerializeWinLossNoticeData record;
  record.ID = NoticeObjectId(DetailText(details, "bidid"), impid);
  record.Url = Utf8(details, "url");
  record.Bidid = qvjson::utf8::Repaired(parts.trimmed);
  record.AuctionID = Utf8(details, "auctionId");
  record.Price = screening ? 0 : NoticePrice(price_text);
  record.Currency = Utf8(details, "currency");
  record.Impid = impid;
  record.Seatid = Utf8(details, "seatid");
  record.Adid = Utf8(details, "adid");
  if (billing && record.Price > *bid_price / 1000) {
    QV_LOG("Billing price above the bid's price: counted at the bid's price");
    record.Price = *bid_price / 1000;
  }
  if (found.counted) {
    QV_LOG("Notice of an impression counted before: not counted again");
    return {NoticeSaved::kRepeated, record.Price};
  }

  UpdateDocuments docs;
  if (billing) {
    record.RequestID = found.requestid;
    record.Screening = screening ? 1 : 0;
    if (screening) {
      CountOne(docs, parts.objid, "test_win_notice");
    } else {
      const std::optional<double> share = admin_share ? admin_share(found.bidderid) : 0.0;
      if (!share) {
        QV_LOG("The exchange's admin share could not be read: billing notice not counted");
        return {NoticeSaved::kNotStored};
      }
      CountWin(docs, parts.objid, record.Price, *share / 100 * record.Price);
    }
  } else {
    record.Lossid = Utf8(details, "lossid");
    CountOne(docs, parts.objid, "loss_notice");
  }
  OncePerImpression(docs, counted_list, impid);

  // The notice record first: a retry after a failed count finds it stored and stores no second one.
  CollectionResult notices = MongoCollection((billing ? "qvwinnotice_" : "qvlossnotice_") + stamp);
  if (notices.err) {
    QV_LOG("Error :", notices.err);
    return {NoticeSaved::kNotStored};
  }
  record.Datetime = DateTimeText(LocalTime(std::chrono::system_clock::now()));
  bson_t* document = ScratchDocument();
  if (!AppendBsonFields(document, record) || !InsertUnlessPresent(notices.collection, *document)) {
    return {NoticeSaved::kNotStored};
  }

  const Lookup updated = UpdateResponse(responses.collection, docs.filter, docs.update, false);
  if (updated == Lookup::kNotFound) {  // another copy of this notice counted it meanwhile
    QV_LOG("Notice of an impression counted before: not counted again");
    return {NoticeSaved::kRepeated, record.Price};
  }
  if (updated != Lookup::kFound) return {NoticeSaved::kNotStored};
  QV_LOG("Response Updated");
  QV_LOG(billing ? "Win Notice Inserted" : "Loss Notice Inserted");
  return {NoticeSaved::kStored, record.Price};
}

bool SaveClickImpression(const qvrequest::ProcessDetails& details, int Type) {
  BidIdParts parts;
  CollectionResult responses;
  if (OpenResponses(details, parts, responses)) return false;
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

NoticeResult MongoSaveWinLossNotice(const qvrequest::ProcessDetails& details, int NoticeType,
                                    const AdminShareOf& admin_share) {
  try {
    return SaveNotice(details, NoticeType, admin_share);
  } catch (const std::exception& failure) {
    qvlogger::LogRecoveredFailure(failure.what());
  } catch (...) {
    qvlogger::LogRecoveredFailure("unknown failure while storing the notice");
  }
  return {NoticeSaved::kNotStored};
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
