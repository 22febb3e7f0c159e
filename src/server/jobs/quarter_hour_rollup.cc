/*
 * Rolls up each due quarter hour. A run opens one MySQL session, takes the roll-up lock through
 * StartRollUpSession, reads the ledger for the look-back day and walks DueQuarterHours oldest
 * first. For each quarter hour, RollUpQuarterHour opens its two MongoDB collections by stamp and
 * aggregates request and response groups over RecordTimesOf. It then hands the groups to
 * WriteBucketRows, which inserts every bucket row and the ledger row in one transaction. The
 * Outcome of each step decides whether the run goes on to the next quarter hour or stops.
 */
#include "server/jobs/quarter_hour_rollup.h"

#include <set>
#include <span>
#include <string>
#include <vector>

#include "qvdb/qvdb.h"
#include "qvdb/session.h"
#include "qvlogger/log.h"
#include "qvmongo/connection.h"
#include "qvmongo/rollup_groups.h"
#include "qvmongo/stamp.h"
#include "server/jobs/ledger.h"
#include "server/jobs/quarter_hours.h"
#include "server/jobs/rollup_session.h"
#include "server/jobs/wall_clock.h"

namespace jobs {
namespace {

// The key columns every bucket row writes, in the order AppendKeyArgs binds them.
#define QV_BUCKET_KEY_COLUMNS                                                                                  \
  "bidderid, country, domain, os, ip_address, user_agent, language, currency, user_age, gender, device_type, " \
  "device_make, device_model, page_url, ref_url, datatime, date_created"
// Seventeen placeholders, one per key column; AppendKeyArgs pushes seventeen values in the same
// order, so a column added to one must be added to all three.
#define QV_BUCKET_KEY_PLACEHOLDERS "?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?"

// Eighteen arguments: the key columns, then the group's request count.
constexpr const char* kInsertRequestRow = "INSERT INTO rv_qorv_data_bkt_migration (" QV_BUCKET_KEY_COLUMNS
                                          ", request_count) VALUES (" QV_BUCKET_KEY_PLACEHOLDERS ", ?)";
// Twenty-five arguments: the key columns, then the ad id and seven counters, bound in this order
// by WriteBucketRows.
constexpr const char* kInsertResponseRow =
    "INSERT INTO rv_qorv_data_bkt_migration (" QV_BUCKET_KEY_COLUMNS
    ", ad_id, response_count, win_notice_count, test_win_notice_count, admin_share, total_amount, click_count, "
    "impression_count) VALUES (" QV_BUCKET_KEY_PLACEHOLDERS ", ?, ?, ?, ?, ?, ?, ?, ?)";
constexpr const char* kInsertLedgerRow = "INSERT INTO rv_qorv_rollup_ledger (quarter_hour, finished_at) VALUES (?, ?)";

// What one bucket row of a quarter hour shares with the others.
struct BucketTexts {
  std::string datatime;      // the bucket text
  std::string date_created;  // UTC, zero-padded
  int year = 0;              // of the quarter hour, for the ages
};

std::string UtcText(std::chrono::system_clock::time_point when) {
  std::time_t seconds = std::chrono::system_clock::to_time_t(when);
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  return PaddedText(WallTime{static_cast<int64_t>(timegm(&utc))});
}

void AppendKeyArgs(std::vector<qvdb::Arg>& args, const qvmongo::ReqRes& key, const BucketTexts& bucket) {
  // The age is the quarter hour's year less User_age: 2021 and 1990 give 31, and a User_age of 0
  // gives 0 rather than 2021.
  int64_t age = key.User_age != 0 ? bucket.year - static_cast<int64_t>(key.User_age) : 0;
  args.insert(args.end(),
              {key.Bidderid, key.Geo_country, key.Site_domain, key.Device_os, key.Device_ip, key.Device_user_agent,
               key.Device_language, key.Currency, age, key.User_gender, key.Device_type, key.Device_make,
               key.Device_model, key.Site_page_url, key.Site_ref_url, bucket.datatime, bucket.date_created});
}

// kEndRun stops the whole run; kRetryLater leaves the quarter hour out of the ledger and lets the
// run go on to the next one.
enum class Outcome { kDone, kRetryLater, kEndRun };

// Writes the rows of one quarter hour's groups and its ledger row in one transaction.
Outcome WriteBucketRows(qvdb::Session& session, WallTime quarter, const std::vector<qvmongo::ReqMigration>& requests,
                        const std::vector<qvmongo::ResMigration>& responses) {
  // Taken once, so every row of the quarter hour and its ledger row carry the same date_created.
  BucketTexts bucket{BucketText(quarter), UtcText(std::chrono::system_clock::now()), Fields(quarter).tm_year + 1900};
  // Without a transaction nothing can be written, so the run ends instead of trying later quarter
  // hours.
  if (qvdb::Error error = session.Begin()) {
    QV_LOG(error);
    return Outcome::kEndRun;
  }
  std::vector<qvdb::Arg> args;
  qvdb::Error error;
  for (const qvmongo::ReqMigration& group : requests) {
    args.clear();
    AppendKeyArgs(args, group.Request, bucket);
    args.push_back(group.Request_count);
    // The first failed insert stops this loop, and the response loop's condition then skips every
    // response group too.
    if ((error = session.Exec(kInsertRequestRow, std::span<const qvdb::Arg>(args)))) break;
  }
  for (size_t i = 0; !error && i < responses.size(); ++i) {
    const qvmongo::ResMigration& group = responses[i];
    qvlogger::PrintLine("called");
    args.clear();
    AppendKeyArgs(args, group.Response, bucket);
    args.insert(args.end(),
                {group.Response.Ad_id, group.Response_count, group.Winnotice_count, group.TestWinnotice_count,
                 group.Adminshare_count, group.Price_count, group.Click_count, group.Impression_count});
    error = session.Exec(kInsertResponseRow, std::span<const qvdb::Arg>(args));
  }
  // The ledger row joins the same transaction, so a quarter hour is marked finished only if all of
  // its rows commit.
  if (!error) error = session.Exec(kInsertLedgerRow, PaddedText(quarter), bucket.date_created);
  if (!error) error = session.Commit();
  if (error) {
    // Rollback discards the inserts made so far; kRetryLater keeps the quarter hour due for the
    // next run.
    session.Rollback();
    QV_LOG(error);
    return Outcome::kRetryLater;
  }
  return Outcome::kDone;
}

Outcome RollUpQuarterHour(qvdb::Session& session, WallTime quarter) {
  const std::string stamp = Stamp(quarter);
  qvmongo::CollectionResult requests = qvmongo::MongoCollection("qvrequest_" + stamp);
  // A collection that cannot be opened ends the run; this and all later quarter hours wait for the
  // next run.
  if (requests.err) {
    QV_LOG("Error occured : ", requests.err);
    return Outcome::kEndRun;
  }
  qvmongo::CollectionResult responses = qvmongo::MongoCollection("qvresponse_" + stamp);
  if (responses.err) {
    QV_LOG("Error occured : ", responses.err);
    return Outcome::kEndRun;
  }
  const qvmongo::RecordTimes times = RecordTimesOf(quarter);
  std::vector<qvmongo::ReqMigration> request_groups;
  // An aggregation failure is logged before anything is written, so only this quarter hour waits
  // for the next run.
  if (qvmongo::Error error = qvmongo::RequestGroups(requests.collection, times, request_groups)) {
    QV_LOG(error);
    return Outcome::kRetryLater;
  }
  std::vector<qvmongo::ResMigration> response_groups;
  if (qvmongo::Error error = qvmongo::ResponseGroups(responses.collection, times, response_groups)) {
    QV_LOG(error);
    return Outcome::kRetryLater;
  }
  return WriteBucketRows(session, quarter, request_groups, response_groups);
}

}  // namespace

void RollUpQuarterHours(std::chrono::system_clock::time_point now) {
  // RunRecovering logs anything thrown, so nothing escapes into the scheduler's thread.
  RunRecovering([now] {
    const WallTime wall = WallClock(now);
    QV_LOG("MongoDB to MYSQL Migration started at " + PaddedText(wall));
    qvdb::Session session = qvdb::Session::Open();
    // Without a usable session and the lock the run does nothing; the lock is held for as long as
    // session lives.
    if (!StartRollUpSession(session)) return;
    std::set<WallTime> finished;
    const WallTime last = LastDueQuarterHour(wall);
    // At a wall time of 10:20 the last due quarter hour is 09:15, so the ledger is read from 09:15
    // of the day before, which covers every quarter hour DueQuarterHours can return (09:30 of the
    // day before onward). A failed read ends the run before any write.
    if (!ReadLedger(last - kLookBack, last, finished)) return;
    for (WallTime quarter : DueQuarterHours(wall, finished)) {
      // Only kEndRun stops the loop; a quarter hour that returned kRetryLater stays out of the
      // ledger and is due again on the next run.
      if (RollUpQuarterHour(session, quarter) == Outcome::kEndRun) return;
    }
    // Reached only when the loop ran to its end.
    QV_LOG("MongoDB to MYSQL Migration ended at " + PaddedText(WallClock(std::chrono::system_clock::now())));
  });
}

}  // namespace jobs
