// The statements and cache keys of the banner searches.
//
// Outside values reach the statements only as bound arguments. The only texts written into the OpenRTB 3.0
// statement are the size clause, made of decimal integers and fixed words, and the storage type, one of
// Mime_type's fixed words.
#pragma once

#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>

#include "qvmime/mime_type.h"

namespace qvgetad_models {
namespace detail {

inline void AppendDecimal(std::string& out, int64_t value) {
  char digits[24];
  auto [end, ec] = std::to_chars(digits, digits + sizeof digits, value);
  out.append(digits, end);
}

}  // namespace detail

// The SQL condition on the banner size for the display formats of an OpenRTB 3.0 placement:
// ((d.width = 300 and d.height = 250) or (d.width = 728 and d.height = 90)). No formats give "()", which the
// database rejects.
class SizeClause {
 public:
  // `formats` is a list of records with integer members W and H.
  template <typename Formats>
  static SizeClause FromFormats(const Formats& formats) {
    SizeClause clause;
    clause.text_ = "(";
    bool first = true;
    for (const auto& format : formats) {
      if (!first) clause.text_ += " or ";
      first = false;
      clause.text_ += "(d.width = ";
      detail::AppendDecimal(clause.text_, format.W);
      clause.text_ += " and d.height = ";
      detail::AppendDecimal(clause.text_, format.H);
      clause.text_ += ')';
    }
    clause.text_ += ')';
    return clause;
  }

  const std::string& text() const { return text_; }

 private:
  SizeClause() = default;
  std::string text_;
};

// The OpenRTB 3.0 banner statement for the size clause and storage type; its arguments are the private flag and
// the exchange id, in this order.
std::string BannerQuery(const SizeClause& whQuery, qvmime::StorageType storage_type);

// The OpenRTB 2.5 procedure call; its arguments are width, height, exchange id, storage type (NULL for "NULL")
// and private flag, in this order.
inline constexpr std::string_view kGetAdCall = "CALL getAd(?, ?, ?, ?, ?)";

// "d.width=300andd.height=250ord.width=728andd.height=90_5_web_0": the size clause without blanks and
// parentheses, the exchange id, the storage type and the private flag.
std::string BannerCacheKey(const SizeClause& whQuery, int64_t dsp_ids, qvmime::StorageType storage_type, int8_t is_pmp);

// "300_250_5_web_0": width, height, exchange id, storage type and private flag.
std::string BannerCacheKey25(int64_t width_val, int64_t height_val, int64_t dsp_ids, qvmime::StorageType storage_type,
                             int8_t is_pmp);

}  // namespace qvgetad_models
