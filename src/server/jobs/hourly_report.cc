/*
 * Sums the bucket rows up to a cutoff into one group per hour and set of dimension values. Only
 * the groups of hours whose quarter hours the 15-minute job has all written, according to the
 * ledger, are kept. One transaction then inserts a report row per group, with the country's id and
 * name looked up, and deletes those hours' bucket rows. ReportHours opens the session and prepares
 * it with StartRollUpSession before WriteReport reads the groups, filters them with CompleteHours
 * and writes them. A failed insert, delete or commit rolls back the whole run, so bucket rows go
 * only together with their report rows.
 */
#include "server/jobs/hourly_report.h"

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "json/fields.h"
#include "qvdb/qvdb.h"
#include "qvdb/session.h"
#include "qvlogger/log.h"
#include "server/jobs/ledger.h"
#include "server/jobs/quarter_hours.h"
#include "server/jobs/rollup_session.h"
#include "server/jobs/wall_clock.h"

namespace jobs {
namespace {

// Groups by the hour's text, so Hour arrives as a string; IFNULL folds rows without an ad into ad
// 0. The columns must keep the order of ReportGroup's fields, which ScanGroup reads by position.
constexpr const char* kSumBuckets =
    "SELECT DATE_FORMAT(datatime, '%Y-%m-%d %H:00:00') AS hour,bidderid,IFNULL(ad_id, 0) AS ad_id,country,domain,"
    "os,ip_address,user_agent,language,currency,user_age,gender,device_type,device_make,device_model,page_url,"
    "ref_url,SUM(request_count) as request_count, SUM(response_count) as response_count,SUM(win_notice_count) as "
    "win_notice_count,SUM(test_win_notice_count) as test_win_notice_count,SUM(click_count) as click_count,"
    "SUM(impression_count) as impression_count,SUM(total_amount) as total_amount,SUM(admin_share) as admin_share "
    "FROM rv_qorv_data_bkt_migration WHERE datatime <= ? GROUP BY hour,bidderid,IFNULL(ad_id, 0),country,domain,"
    "os,ip_address,user_agent,language,currency,user_age,gender,device_type,device_make,device_model,page_url,"
    "ref_url";
constexpr const char* kFindCountry =
    "SELECT id, name FROM rv_country WHERE country_code = ? OR iso_countycode_alpha3 = ? LIMIT 1";
constexpr const char* kInsertReportRow =
    "INSERT INTO rv_qv_dsp_advanced_reports (bidderid, ad_id, country, country_name, domain, os, ip, user_agent, "
    "language, currency, age, gender, device_type, device_make, device_model, page_url, ref_url, request_count, "
    "response_count, win_notice_count, test_win_notice_count, click_count, impression_count, total_amount, "
    "admin_share, datatime, date_created) "
    "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
// Half-open: one hour's rows, from its start up to but not including the next hour's start.
constexpr const char* kDeleteBuckets = "DELETE FROM rv_qorv_data_bkt_migration WHERE datatime >= ? AND datatime < ?";

// One summed group, in the column order of kSumBuckets.
struct ReportGroup {
  std::string Hour;
  qvdb::NullInt64 Bidderid;
  qvdb::NullInt64 Ad_id;
  std::string Country;
  std::string Domain;
  std::string Os;
  std::string Ip_address;
  std::string User_agent;
  std::string Language;
  std::string Currency;
  int64_t User_age = 0;
  std::string Gender;
  int64_t Device_type = 0;
  std::string Device_make;
  std::string Device_model;
  std::string Page_url;
  std::string Ref_url;
  int64_t Request_count = 0;
  int64_t Response_count = 0;
  int64_t Win_notice_count = 0;
  int64_t Test_win_notice_count = 0;
  int64_t Click_count = 0;
  int64_t Impression_count = 0;
  double Total_amount = 0;
  double Admin_share = 0;

  QV_RECORD_FIELDS(ReportGroup, QV_FIELD(Hour, "hour"), QV_FIELD(Bidderid, "bidderid"), QV_FIELD(Ad_id, "ad_id"),
                   QV_FIELD(Country, "country"), QV_FIELD(Domain, "domain"), QV_FIELD(Os, "os"),
                   QV_FIELD(Ip_address, "ip_address"), QV_FIELD(User_agent, "user_agent"),
                   QV_FIELD(Language, "language"), QV_FIELD(Currency, "currency"), QV_FIELD(User_age, "user_age"),
                   QV_FIELD(Gender, "gender"), QV_FIELD(Device_type, "device_type"),
                   QV_FIELD(Device_make, "device_make"), QV_FIELD(Device_model, "device_model"),
                   QV_FIELD(Page_url, "page_url"), QV_FIELD(Ref_url, "ref_url"),
                   QV_FIELD(Request_count, "request_count"), QV_FIELD(Response_count, "response_count"),
                   QV_FIELD(Win_notice_count, "win_notice_count"),
                   QV_FIELD(Test_win_notice_count, "test_win_notice_count"), QV_FIELD(Click_count, "click_count"),
                   QV_FIELD(Impression_count, "impression_count"), QV_FIELD(Total_amount, "total_amount"),
                   QV_FIELD(Admin_share, "admin_share"))
};

qvdb::Error ScanGroup(qvdb::Rows& rows, ReportGroup& group) {
  size_t index = 0;
  qvdb::Error error;
  // Scans column i into the i-th listed field; after the first failure the remaining fields are
  // left as they are.
  qvjson::ForEachField(group, [&](const qvjson::FieldInfo&, auto& member) {
    if (!error) error = rows.ScanColumn(index++, member);
  });
  // A group with a NULL bidder id is refused, and WriteReport skips it.
  if (!error && !group.Bidderid.Valid) error = qvdb::Error(0, "bidderid is NULL");
  return error;
}

struct Country {
  int64_t id = 0;
  std::string name;
};

// The country of a code (ISO two- or three-letter), 0 and "" when unknown; looked up once per run and code.
class CountryNames {
 public:
  const Country& Find(const std::string& code) {
    auto found = known_.find(code);
    if (found != known_.end()) return found->second;
    Country country;
    // The same code fills both placeholders, so it matches either the two-letter or the
    // three-letter column.
    qvdb::Error error = qvdb::DbQueryRow(kFindCountry, code, code).Scan(country.id, country.name);
    // A failed lookup is cached as 0 and "" too, so an unknown code is queried once per run; only
    // errors other than no rows are logged.
    if (error) country = Country();
    if (error && !error.IsNoRows()) QV_LOG(error);
    // std::map keeps references valid across later inserts, so the returned reference outlives
    // further lookups.
    return known_.emplace(code, std::move(country)).first->second;
  }

 private:
  std::map<std::string, Country> known_;
};

std::string MinuteText(WallTime when) { return PaddedText(when).substr(0, 16) + ":00"; }

// The hours of `groups` whose quarter hours the 15-minute job has all written (HourComplete, as at `now`), and
// only the groups of those hours. Empty when the ledger cannot be read.
std::set<WallTime> CompleteHours(std::vector<ReportGroup>& groups, WallTime now) {
  std::set<WallTime> hours;
  for (const ReportGroup& group : groups) {
    WallTime hour;
    if (ParsePaddedText(group.Hour, hour)) hours.insert(hour);
  }
  std::set<WallTime> finished;
  // The ledger is read from the earliest hour to the last quarter hour of the latest hour; e.g.
  // for groups in the 08:00 and 09:00 hours, the range ends at the last quarter hour of 09:00.
  if (hours.empty() || !ReadLedger(*hours.begin(), *hours.rbegin() + kHour - kQuarterHour, finished)) return {};
  std::erase_if(hours, [&](WallTime hour) { return !HourComplete(hour, now, finished); });
  // Groups are pruned in place, so the caller inserts rows for exactly the hours whose bucket rows
  // it then deletes; a group whose hour text does not parse is dropped.
  std::erase_if(groups, [&](const ReportGroup& group) {
    WallTime hour;
    return !ParsePaddedText(group.Hour, hour) || !hours.contains(hour);
  });
  return hours;
}

// Inserts the report rows of every summed group up to `last` and deletes their bucket rows, in one transaction.
// An hour is reported only once the 15-minute job has written all of its quarter hours: one reported earlier
// would get a second report row for the quarter hour written after it. Its bucket rows wait for a later run.
void WriteReport(qvdb::Session& session, WallTime now, const std::string& last) {
  auto [rows, err] = qvdb::DbQuery(kSumBuckets, last);
  if (err) return;  // logged by DbQuery
  std::vector<ReportGroup> groups;
  // The group is reset on each turn, so a partly scanned bad row leaves nothing in the next one;
  // bad rows are logged and skipped.
  for (ReportGroup group; rows.Next(); group = ReportGroup()) {
    if (qvdb::Error error = ScanGroup(rows, group)) {
      QV_LOG(error);
      continue;
    }
    groups.push_back(std::move(group));
  }
  // An error that ends the row stream writes nothing, rather than a report with some groups
  // missing.
  if (rows.Err()) {
    QV_LOG(rows.Err());
    return;
  }
  const std::set<WallTime> hours = CompleteHours(groups, now);
  if (hours.empty()) return;
  CountryNames countries;
  // One creation time is shared by every row of this run.
  const std::string created = PaddedText(WallClock(std::chrono::system_clock::now()));
  // A failed Begin skips both loops and goes straight to the rollback and the log below.
  qvdb::Error error = session.Begin();
  for (size_t i = 0; !error && i < groups.size(); ++i) {
    const ReportGroup& group = groups[i];
    const Country& country = countries.Find(group.Country);
    error = session.Exec(kInsertReportRow, group.Bidderid.Int64, group.Ad_id.Int64, country.id, country.name,
                         group.Domain, group.Os, group.Ip_address, group.User_agent, group.Language, group.Currency,
                         group.User_age, group.Gender, group.Device_type, group.Device_make, group.Device_model,
                         group.Page_url, group.Ref_url, group.Request_count, group.Response_count,
                         group.Win_notice_count, group.Test_win_notice_count, group.Click_count, group.Impression_count,
                         group.Total_amount, group.Admin_share, group.Hour, created);
  }
  // Bucket rows of the hours that CompleteHours left out stay for a later run.
  for (auto hour = hours.begin(); !error && hour != hours.end(); ++hour) {
    error = session.Exec(kDeleteBuckets, PaddedText(*hour), PaddedText(*hour + kHour));
  }
  if (!error) error = session.Commit();
  if (error) {
    session.Rollback();
    QV_LOG(error);
  }
}

}  // namespace

void ReportHours(std::chrono::system_clock::time_point now) {
  RunRecovering([now] {
    const WallTime wall = WallClock(now);
    QV_LOG("MYSQL to MYSQL Migration started at " + MinuteText(wall));
    qvdb::Session session = qvdb::Session::Open();
    // Without a prepared session nothing is read or written.
    if (!StartRollUpSession(session)) return;
    // The last minute of the hour two hours back: 08:59:00 for a run in the 10 o'clock hour.
    WriteReport(session, wall, PaddedText(HourStart(wall) - 3660));
    QV_LOG("MYSQL to MYSQL Migration ended at " + MinuteText(WallClock(std::chrono::system_clock::now())));
  });
}

}  // namespace jobs
