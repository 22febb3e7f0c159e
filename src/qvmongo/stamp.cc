/*
 * Formats local calendar fields into quarter-hour collection stamps and record times. LocalTime
 * turns a clock instant into those fields with localtime_r, and the other functions format its
 * result.
 */
#include "qvmongo/stamp.h"

#include <charconv>

namespace qvmongo {
namespace {

void AppendNumber(std::string& out, int value) {
  char digits[12];
  auto [end, ec] = std::to_chars(digits, digits + sizeof digits, value);
  (void)ec;  // an int always fits
  out.append(digits, end);
}

}  // namespace

int GetMin(int minute) {
  if (minute <= 15) return 0;
  if (minute <= 30) return 15;
  if (minute <= 45) return 30;
  return 45;
}

std::string tableSuffix(const std::tm& local) {
  std::string stamp;
  // tm_year counts from 1900 and tm_mon from 0, so both are shifted to calendar values.
  AppendNumber(stamp, local.tm_year + 1900);
  AppendNumber(stamp, local.tm_mon + 1);
  AppendNumber(stamp, local.tm_mday);
  AppendNumber(stamp, local.tm_hour);
  AppendNumber(stamp, GetMin(local.tm_min));
  return stamp;
}

std::tm LocalTime(std::chrono::system_clock::time_point when) {
  std::time_t seconds = std::chrono::system_clock::to_time_t(when);
  std::tm local{};
  localtime_r(&seconds, &local);
  return local;
}

std::string DateTimeText(const std::tm& local) {
  char text[32];
  // strftime returns 0 when the text would not fit, which gives an empty string here. A four-digit
  // year needs 19 bytes, well within the buffer.
  size_t length = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  return std::string(text, length);
}

}  // namespace qvmongo
