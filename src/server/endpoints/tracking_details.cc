/*
 * Builds the tracking-details maps from a parsed query. Details takes each (detail, query) key
 * pair, reads the first value under the query name and stores it, UTF-8 repaired, under the detail
 * name. The three public functions differ only in their key lists and in how they handle failures.
 */
#include "server/endpoints/tracking_details.h"

#include <exception>
#include <initializer_list>
#include <utility>

#include "json/utf8.h"
#include "qvlogger/log.h"
#include "server/endpoints/request_fields.h"

namespace server {
namespace {

// The detail-map name and the query name it is read from; the lists here differ only for
// "currency", read from "cur".
struct Key {
  const char* detail;
  const char* query;
};

qvrequest::ProcessDetails Details(const QueryValues& query, std::initializer_list<Key> keys) {
  qvrequest::ProcessDetails details;
  for (const Key& key : keys) details.emplace(key.detail, qvjson::utf8::Repaired(FirstQueryValue(query, key.query)));
  return details;
}

}  // namespace

qvrequest::ProcessDetails getProcessDetails(const QueryValues& query) {
  // A std::exception thrown while building is logged below and gives an empty map. ClickDetails
  // and ImpressionDetails let such failures propagate to their caller.
  try {
    return Details(query, {{"bidid", "bidid"},
                           {"auctionId", "auctionId"},
                           {"price", "price"},
                           {"currency", "cur"},
                           {"impid", "impid"},
                           {"seatid", "seatid"},
                           {"adid", "adid"},
                           {"lossid", "lossid"}});
  } catch (const std::exception& failure) {
    QV_LOG("Error occured : ", failure.what(), " Recovered from panic");
  }
  return {};
}

qvrequest::ProcessDetails ClickDetails(const QueryValues& query) {
  return Details(query, {{"bidid", "bidid"},
                         {"bannerid", "bannerid"},
                         {"campaignid", "campaignid"},
                         {"oadest", "oadest"},
                         {"cookieid", "cookieid"}});
}

qvrequest::ProcessDetails ImpressionDetails(const QueryValues& query) {
  return Details(query, {{"bidid", "bidid"}, {"bannerid", "bannerid"}, {"campaignid", "campaignid"}});
}

}  // namespace server
