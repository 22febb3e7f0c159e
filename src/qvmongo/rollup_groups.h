// The groups of the quarter-hour roll-up: the request and response records of one quarter hour, grouped by
// viewer and request attributes, read from MongoDB aggregations.
//
// A quarter hour's records are the ones of its collection whose `datetime` lies in [from, to) (zero-padded
// "yyyy-mm-dd hh:mm:ss" texts), so records of another quarter hour whose stamp happens to name the same
// collection are left out. The 2.5 and 3.0 records keep the site domain, the referrer and the device type under
// different keys; each group takes whichever its record has.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "json/fields.h"
#include "qvmongo/connection.h"
#include "qvmongo/error.h"

namespace qvmongo {

// The group key of both aggregations.
struct ReqRes {
  int32_t Bidderid = 0;
  int32_t Ad_id = 0;  // response groups only
  std::string Geo_country;
  std::string Site_domain;
  std::string Device_os;
  std::string Device_ip;
  std::string Device_user_agent;
  std::string Device_language;
  std::string Currency;
  int32_t User_age = 0;  // the year of birth as stored; 0 when the record has none
  std::string User_gender;
  int32_t Device_type = 0;
  std::string Device_make;
  std::string Device_model;
  std::string Site_page_url;
  std::string Site_ref_url;
  std::string Datetime;  // never filled

  QV_RECORD_FIELDS(ReqRes, QV_FIELD(Bidderid, "bidderid"), QV_FIELD(Ad_id, "ad_id"), QV_FIELD(Geo_country, "country"),
                   QV_FIELD(Site_domain, "domain"), QV_FIELD(Device_os, "os"), QV_FIELD(Device_ip, "ip_address"),
                   QV_FIELD(Device_user_agent, "user_agent"), QV_FIELD(Device_language, "language"),
                   QV_FIELD(Currency, "currency"), QV_FIELD(User_age, "user_age"), QV_FIELD(User_gender, "gender"),
                   QV_FIELD(Device_type, "device_type"), QV_FIELD(Device_make, "device_make"),
                   QV_FIELD(Device_model, "device_model"), QV_FIELD(Site_page_url, "page_url"),
                   QV_FIELD(Site_ref_url, "ref_url"), QV_FIELD(Datetime, "datetime"))
};

// One request group.
struct ReqMigration {
  ReqRes Request;
  int64_t Request_count = 0;

  QV_RECORD_FIELDS(ReqMigration, QV_FIELD(Request, "_id"), QV_FIELD(Request_count, "request_count"))
};

// One response group: the counters and sums of its records (the loss count is not summed).
struct ResMigration {
  ReqRes Response;
  int64_t Response_count = 0;
  int64_t Winnotice_count = 0;
  int64_t TestWinnotice_count = 0;
  double Adminshare_count = 0;
  double Price_count = 0;
  int64_t Click_count = 0;
  int64_t Impression_count = 0;

  QV_RECORD_FIELDS(ResMigration, QV_FIELD(Response, "_id"), QV_FIELD(Response_count, "response_count"),
                   QV_FIELD(Winnotice_count, "winnotice_count"), QV_FIELD(TestWinnotice_count, "testwinnotice_count"),
                   QV_FIELD(Adminshare_count, "adminshare_count"), QV_FIELD(Price_count, "price_count"),
                   QV_FIELD(Click_count, "clickcount"), QV_FIELD(Impression_count, "impressioncount"))
};

// The `datetime` range of one quarter hour's records.
struct RecordTimes {
  std::string from;  // included
  std::string to;    // excluded
};

// All groups of the request records of `requests` within `times`, in the order the server gives them. On an
// error the groups read before it stay in `out` and the error is returned; nothing is logged.
Error RequestGroups(const Collection& requests, const RecordTimes& times, std::vector<ReqMigration>& out);

// The same for response records, whose groups also carry the ad id.
Error ResponseGroups(const Collection& responses, const RecordTimes& times, std::vector<ResMigration>& out);

}  // namespace qvmongo
