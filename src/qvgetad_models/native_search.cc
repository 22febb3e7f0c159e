/*
 * Finds the candidate native ads of one request. The rows the procedure returns for one set of
 * arguments are read once, made into ads from their parameters and cached as one shared list,
 * keyed by those arguments. Each call then filters that list for its own request through a
 * CandidateList::Builder, which shares the records that stay unchanged and adds copies only for a
 * record that loses its price text or is marked with a deal.
 */
#include "qvgetad_models/native_search.h"

#include <memory>
#include <string>
#include <tuple>
#include <utility>

#include "qvdb/qvdb.h"
#include "qvextrafunc/local_cache.h"
#include "qvgetad_models/banner_query.h"
#include "qvgetad_models/native_data_objects.h"
#include "qvgetad_models/native_parameters.h"
#include "qvgetad_models/row_loop.h"
#include "qvredis/read_through.h"

namespace qvgetad_models {
namespace {

using qvgetad::AdRecords;
using qvgetad::CandidateList;
using qvgetad::GetAd;

// Also part of the cache key, so a request without MIME words shares its list with one that names
// exactly these words in this order.
constexpr std::string_view kAnyImageMime = "jpg,gif,jpeg,png";

// Distinct procedure arguments kept at once; the image size comes from outside, so the number is bounded.
constexpr size_t kMaxCachedLists = 4096;

// The 22 result columns of `getNativeAd`, in result-set order. The file name column is replaced by the
// parameters' "filename".
// clang-format off
constexpr auto kNativeColumns = std::tuple{
    &GetAd::Ad_id, &GetAd::Clientid, &GetAd::Clientname, &GetAd::Placement_id, &GetAd::Name, &GetAd::Storagetype,
    kDropColumn, &GetAd::Ext_bannertype, &GetAd::Imageurl, &GetAd::Width, &GetAd::Height, &GetAd::Weight,
    &GetAd::Url, &GetAd::Bannertext, &GetAd::Compiledlimitation, &GetAd::Revenue, &GetAd::Revenue_type,
    &GetAd::Campaign_weight, &GetAd::Pmp, &GetAd::Deal_id, &GetAd::Parameters, &GetAd::SecondRevenue};
// clang-format on

qvextrafunc::LocalCache<std::shared_ptr<const CandidateList>>& NativeLists() {
  static qvextrafunc::LocalCache<std::shared_ptr<const CandidateList>> lists(
      {.capacity = kMaxCachedLists, .lifetime = qvredis::kCacheLifetime});
  return lists;
}

// Every bound argument goes into the key, joined by '_': width 300, height 250, "png", storage
// "x", exchange 7 and flag 1 give "300_250_png_x_7_1".
std::string ListKey(int64_t imgW, int64_t imgH, std::string_view imgMime, std::string_view storage_type,
                    int64_t dsp_ids, int8_t is_pmp) {
  std::string key;
  key.reserve(imgMime.size() + storage_type.size() + 48);
  detail::AppendDecimal(key, imgW);
  key += '_';
  detail::AppendDecimal(key, imgH);
  key += '_';
  key += imgMime;
  key += '_';
  key += storage_type;
  key += '_';
  detail::AppendDecimal(key, dsp_ids);
  key += '_';
  detail::AppendDecimal(key, is_pmp);
  return key;
}

}  // namespace

AdSearchResult NativeSearch(const NativeFmt& nativefmt, int64_t dsp_ids, std::string_view storage_type, int8_t is_pmp,
                            const RequestDeals& deals) {
  // A missing size binds as 0 and keys as 0, so it shares its list with an explicit size of 0.
  const int64_t imgW = nativefmt.imgW.value_or(0);
  const int64_t imgH = nativefmt.imgH.value_or(0);
  const std::string_view imgMime = nativefmt.imgMime ? std::string_view(*nativefmt.imgMime) : kAnyImageMime;
  std::string key = ListKey(imgW, imgH, imgMime, storage_type, dsp_ids, is_pmp);
  std::shared_ptr<const CandidateList> ads = NativeLists().Find(key).value_or(nullptr);
  if (!ads) {
    auto [rows, err] = qvdb::DbQuery(kGetNativeAdCall, imgW, imgH, imgMime, storage_type, dsp_ids, is_pmp);
    // Nothing is cached on a failure, so the next call with these arguments queries again.
    if (err) return {{}, std::move(err)};
    AdRecords read;
    qvdb::Error read_err = ReadAds(rows, kNativeColumns, [&](GetAd&& ad) {
      if (ApplyNativeParameters(ad)) read.push_back(std::move(ad));
    });
    if (read_err) return {{}, std::move(read_err)};
    ads = std::make_shared<const CandidateList>(std::move(read));
    // Only request-independent records are cached; the title, price and deal filters run per call
    // below.
    NativeLists().Put(key, ads);
  }

  // The cached records are handed on shared; one whose price text the request cuts is copied first.
  const CandidateList& cached = *ads;
  CandidateList::Builder list(cached);
  for (size_t i = 0; i < cached.size(); ++i) {
    const GetAd& ad = cached[i];
    // A 20-byte title is dropped when titleLen is 15.
    if (nativefmt.titleLen && ad.Length > *nativefmt.titleLen) continue;
    if (!ad.Data_objects || !CutsPrice(*ad.Data_objects, nativefmt)) {
      PrivateDealFilter(cached, i, is_pmp, deals, list);
      continue;
    }
    // The cached record stays intact for other requests; only this copy loses its price.
    GetAd cut = ad;
    KeepPriceWithin(*cut.Data_objects, nativefmt);
    AdRecords copies;
    // The record overload may split the copy into one record per matched deal, each then added as
    // an owned record.
    PrivateDealFilter(std::move(cut), is_pmp, deals, copies);
    for (GetAd& copy : copies) list.Add(std::move(copy));
  }
  return {std::move(list).Finish(), {}};
}

}  // namespace qvgetad_models
