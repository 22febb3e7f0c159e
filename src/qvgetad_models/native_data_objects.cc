/*
 * Turns a banner's data-object JSON into a map from native data asset type to text. When the price
 * text is longer than the request allows, the price entry is dropped. getnativeDataObject runs
 * DecodeDataObjects first and then KeepPriceWithin, which asks CutsPrice whether to drop it.
 */
#include "qvgetad_models/native_data_objects.h"

#include <array>
#include <optional>

#include "json/reader.h"
#include "json/status.h"
#include "qvlogger/log.h"

namespace qvgetad_models {
namespace {

// Index i holds the member of data asset type i + 1.
constexpr std::array<std::string_view, 12> kDataMembers = {
    "qv_data_sponsored", "qv_data_desc",  "qv_data_rating",     "qv_data_likes",
    "qv_data_downloads", "qv_data_price", "qv_data_salesprice", "qv_data_phoneno",
    "qv_data_address",   "qv_data_desc2", "qv_data_displayurl", "qv_data_ctatext"};

// Looks for an exact, case-sensitive match by scanning the list. -1 means the key is not one of
// the twelve members.
int DataMemberIndex(std::string_view key) {
  for (size_t i = 0; i < kDataMembers.size(); ++i) {
    if (kDataMembers[i] == key) return static_cast<int>(i);
  }
  return -1;
}

}  // namespace

DataObjects DecodeDataObjects(std::string_view dataObject) {
  qvlogger::PrintLine(dataObject);
  std::array<std::optional<std::string>, kDataMembers.size()> texts;
  qvjson::Reader reader(dataObject);
  reader.SkipWhitespace();
  bool ok = true;
  // Blank or empty input counts as a decode failure rather than an empty object, so it is logged
  // below.
  if (reader.AtEnd()) {
    ok = reader.Fail(qvjson::DecodeStatus::kEmpty);
  } else if (reader.Peek() == 'n') {
    ok = reader.ReadNull();  // a null object holds nothing
  } else {
    ok = reader.ReadObject([&](std::string_view key) {
      const int index = DataMemberIndex(key);
      if (index < 0) return reader.SkipValue();
      std::optional<std::string>& text = texts[static_cast<size_t>(index)];
      // A later repeat of a member replaces an earlier one. A repeat that is not a text clears it.
      if (reader.Peek() != '"') {
        text.reset();  // null, or not a text: no entry
        return reader.SkipValue();
      }
      return reader.ReadString(text.emplace());
    });
  }
  DataObjects objects;
  // A decode error throws away everything read so far, so the caller gets an empty map and never a
  // partial one.
  if (!ok) {
    std::string error = qvjson::DescribeDecodeResult(reader.result());
    QV_LOG(error);
    qvlogger::PrintLine(error);
    return objects;
  }
  // Position i becomes asset type i + 1, so "qv_data_price" at index 5 becomes type 6.
  for (size_t i = 0; i < texts.size(); ++i) {
    if (texts[i]) objects.emplace(static_cast<int64_t>(i + 1), std::move(*texts[i]));
  }
  return objects;
}

bool CutsPrice(const DataObjects& objects, const NativeFmt& nativefmt) {
  // With no length limit in the request, the price is never cut.
  if (!nativefmt.dataLen) return false;
  auto price = objects.find(kPriceDataType);
  // Length is counted in bytes. A price "12.99" (5 bytes) is cut against a limit of 4 and kept
  // against a limit of 5.
  return price != objects.end() && static_cast<int64_t>(price->second.size()) > *nativefmt.dataLen;
}

void KeepPriceWithin(DataObjects& objects, const NativeFmt& nativefmt) {
  if (CutsPrice(objects, nativefmt)) objects.erase(kPriceDataType);
}

DataObjects getnativeDataObject(const NativeFmt& nativefmt, std::string_view dataObject) {
  DataObjects objects = DecodeDataObjects(dataObject);
  KeepPriceWithin(objects, nativefmt);
  return objects;
}

}  // namespace qvgetad_models
