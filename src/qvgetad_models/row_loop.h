// The row loop that every ad search runs over its result set.
//
// A search names its result columns once, in result-set order, as a tuple of GetAd member pointers (a column the
// record has no field for is kDropColumn): the loop reads every row by position into a fresh record and hands
// the record on. The rows are read once, in the database's order.
#pragma once

#include <cstddef>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

#include "qvdb/error.h"
#include "qvdb/rows.h"
#include "qvdb/values.h"
#include "qvgetad/getad.h"

namespace qvgetad_models {

// A result column that is read and dropped.
struct DropColumn {};
inline constexpr DropColumn kDropColumn{};

namespace detail {

template <typename Member>
qvdb::Error ScanColumn(qvdb::Rows& rows, size_t index, Member member, qvgetad::GetAd& ad) {
  if constexpr (std::is_same_v<Member, DropColumn>) {
    qvdb::Skip skip;
    return rows.ScanColumn(index, skip);
  } else {
    return rows.ScanColumn(index, ad.*member);
  }
}

}  // namespace detail

// Reads the current row into `ad` by `columns`. A column whose value does not fit its field (a text that is not
// a number for an integer field) fails the read; a NULL reads as zero or empty for its own column.
template <typename... Columns>
qvdb::Error ScanAd(qvdb::Rows& rows, const std::tuple<Columns...>& columns, qvgetad::GetAd& ad) {
  if (rows.ColumnCount() != sizeof...(Columns)) {
    return qvdb::Error(0, "the result has " + std::to_string(rows.ColumnCount()) + " columns where " +
                              std::to_string(sizeof...(Columns)) + " are read");
  }
  qvdb::Error error;
  auto scan_all = [&]<size_t... I>(std::index_sequence<I...>) {
    (void)((error = detail::ScanColumn(rows, I, std::get<I>(columns), ad), !error) && ...);
  };
  scan_all(std::index_sequence_for<Columns...>{});
  return error;
}

// Reads every row into a fresh record and calls take(GetAd&&) with it, which applies the search's own filters
// and the private-deal filter. A failed read ends the loop and returns its error; the caller then drops what it
// took (no list, not even the records of the rows before). The result set is released on every way out.
template <typename... Columns, typename Take>
qvdb::Error ReadAds(qvdb::Rows& rows, const std::tuple<Columns...>& columns, Take&& take) {
  while (rows.Next()) {
    qvgetad::GetAd ad;
    if (qvdb::Error error = ScanAd(rows, columns, ad)) {
      rows.Close();
      return error;
    }
    take(std::move(ad));
  }
  return rows.Err();
}

}  // namespace qvgetad_models
