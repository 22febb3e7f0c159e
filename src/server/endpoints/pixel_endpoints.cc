// GET /dmp_pixel and /cookiesync.
#include <charconv>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>

#include "json/utf8.h"
#include "qvdb/qvdb.h"
#include "qvmarkup/escape.h"
#include "qvmongo/stamp.h"
#include "server/endpoints/request_fields.h"
#include "server/endpoints/tracking_details.h"
#include "server/endpoints/tracking_endpoints.h"

namespace server {
namespace {

// The campaign text as the integer the table holds: 0 unless it is a whole decimal number.
int64_t CampaignId(std::string_view text) {
  int64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size() ? value : 0;
}

// Keeps the viewer tracking table for one pixel call of viewer `viewer` (not empty) and returns the cookie id
// the browser gets back. The table holds one row per viewer id (its unique key). A call with a cookie id makes
// the viewer's row with count 1, or raises the count of the row there is by one, in one statement: calls that
// race for a new viewer make one row between them, and each reads back the cookie id of the call that made it.
// Every call of a known viewer gets the cookie id stored in its row, whatever the call carries (a call without
// one counts nothing). A row stored without a cookie id is removed. When the table cannot be used, the call's
// own cookie id goes back and nothing more is written.
std::string TrackViewer(std::string_view campaign, const std::string& cookieid, const std::string& viewer,
                        const std::string& now) {
  if (!cookieid.empty()) {
    qvdb::Error err = qvdb::DbQuery(
                          "INSERT INTO qorv_dmp_track (interval_start, campaignid, cookieid, viewer_id, count) "
                          "VALUES (?, ?, ?, ?, 1) "
                          "ON DUPLICATE KEY UPDATE count = count + 1, interval_start = VALUES(interval_start)",
                          now, CampaignId(campaign), cookieid, viewer)
                          .err;
    if (err) return cookieid;
  }
  std::string stored;
  qvdb::Error err = qvdb::DbQueryRow("SELECT cookieid FROM qorv_dmp_track WHERE viewer_id = ?", viewer).Scan(stored);
  if (err) return cookieid;  // an unknown viewer without a cookie id, or the table cannot be read
  if (stored.empty() && !cookieid.empty()) qvdb::DbQuery("DELETE FROM qorv_dmp_track WHERE viewer_id = ?", viewer);
  return stored;
}

bool CookieValueByte(unsigned char c) { return c >= 0x20 && c < 0x7f && c != '"' && c != ';' && c != '\\'; }

// "Tue, 01 Dec 2020 05:00:00 GMT", independent of the process's locale.
std::string HttpDate(std::time_t when) {
  static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::tm utc{};
  gmtime_r(&when, &utc);
  char text[40];
  std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d GMT", kDays[utc.tm_wday], utc.tm_mday,
                kMonths[utc.tm_mon], utc.tm_year + 1900, utc.tm_hour, utc.tm_min, utc.tm_sec);
  return text;
}

// The pixel's answer: the image, with the cookie id the browser keeps.
void AnswerPixel(const std::string& cookie, std::chrono::system_clock::time_point now, HttpResponse& response) {
  response.status = 200;
  response.SetHeader("Set-Cookie", CookieHeader("dmp", cookie, std::chrono::system_clock::to_time_t(now)));
  response.SetHeader("Content-Type", "image/gif");
  response.body = PixelImage();
}

}  // namespace

std::string CookieHeader(std::string_view name, std::string_view value, std::time_t now) {
  std::string kept;
  for (unsigned char c : value) {
    if (CookieValueByte(c)) kept += static_cast<char>(c);
  }
  std::string header(name);
  header += '=';
  if (kept.find_first_of(" ,") != std::string::npos) {
    header.append("\"").append(kept).append("\"");
  } else {
    header += kept;
  }
  // The same local clock time on the next calendar day: across a daylight-saving change that is 23 or 25 hours.
  std::tm local{};
  localtime_r(&now, &local);
  local.tm_mday += 1;
  local.tm_isdst = -1;
  header += "; Expires=";
  header += HttpDate(std::mktime(&local));
  // The pixel stands on other sites' pages: a browser keeps and sends a cookie from such a third-party call only
  // when it is marked for cross-site use, which it accepts only on a secure cookie (this server is HTTPS only).
  header += "; SameSite=None; Secure";
  return header;
}

const std::string& PixelImage() {
  static const std::string image(
      "\x47\x49\x46\x38\x39\x61\x01\x00\x01\x00\x80\x00\x00\xff\xff\xff\x00\x00\x00\x21\xf9\x04\x00\x00\x00\x00"
      "\x00\x2c\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00\x3b",
      43);
  return image;
}

void TrackingEndpoints::processDmpPixel(const HttpRequest& request, HttpResponse& response) const {
  const QueryValues query = ParseQuery(request.query);
  // The table's texts are UTF-8: bad bytes become U+FFFD rather than fail the statement.
  const std::string campaign = FirstQueryValue(query, "campaignid");
  const std::string cookieid = qvjson::utf8::Repaired(FirstQueryValue(query, "Dmp_id"));
  const std::string viewer = qvjson::utf8::Repaired(FirstQueryValue(query, "viewerid"));
  const auto now = std::chrono::system_clock::now();
  std::string cookie = cookieid;
  if (!viewer.empty()) {
    cookie = TrackViewer(campaign, cookieid, viewer, qvmongo::DateTimeText(qvmongo::LocalTime(now)));
  }
  AnswerPixel(cookie, now, response);
}

void TrackingEndpoints::shedDmpPixel(const HttpRequest& request, HttpResponse& response) const {
  // As when the viewer table cannot be read: the call's own cookie id goes back.
  const QueryValues query = ParseQuery(request.query);
  AnswerPixel(qvjson::utf8::Repaired(FirstQueryValue(query, "Dmp_id")), std::chrono::system_clock::now(), response);
}

void TrackingEndpoints::processRubiconDmpPixel(const HttpRequest& request, HttpResponse& response) const {
  const QueryValues query = ParseQuery(request.query);
  std::string location = "https://" + public_host + ":9090/cookiesync?v=";
  qvmarkup::AppendQueryValue(location, FirstQueryValue(query, "v"));
  location += "&put=";
  qvmarkup::AppendQueryValue(location, FirstQueryValue(query, "cookieid"));
  location += "&expire=30";
  SeeOther(response, location);
}

}  // namespace server
