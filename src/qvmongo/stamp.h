// Quarter-hour collection stamps and the record times of stored documents, both in local time.
#pragma once

#include <chrono>
#include <ctime>
#include <string>

namespace qvmongo {

// The bucket minute of `minute` (0-59): 0 for minutes 0-15, 15 for 16-30, 30 for 31-45, 45 for 46-59. Minute
// 15 belongs to bucket 0: the roll-up job and the bid ids name collections by these buckets, so they must
// agree on them.
int GetMin(int minute);

// `tableSuffix`: the stamp that names the collections of the quarter hour holding `local`: year, month (1-12),
// day, hour (0-23) and bucket minute in decimal, without leading zeros or separators. 9 March 2021 07:15 gives
// "20213970", 23 December 2021 18:59 gives "202112231845". Stamps of different hours can coincide
// (1 May 11:40 and 11 May 01:40); the collections then hold both.
std::string tableSuffix(const std::tm& local);

// `when` in the process's time zone.
std::tm LocalTime(std::chrono::system_clock::time_point when);

// "yyyy-mm-dd hh:mm:ss" of `local`, zero-padded, 24-hour clock: the `datetime` of stored records.
std::string DateTimeText(const std::tm& local);

}  // namespace qvmongo
