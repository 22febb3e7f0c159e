/*
 * Reduces a native request's asset list to the flat NativeFmt summary used by the native ad
 * search. One template serves both OpenRTB versions and reads data assets only when kWithData is
 * set. NativeRequest25 picks which 2.5 native request gets summarized.
 */
#include "qvnativead/native_request.h"

#include "qvextrafunc/text.h"

namespace qvnativead {
namespace {

// The assets of both versions have the same members; OpenRTB 2.5 data assets add nothing.
template <bool kWithData, typename Asset>
qvgetad_models::NativeFmt Summary(const qvjson::List<Asset>& assets) {
  qvgetad_models::NativeFmt summary;
  for (const Asset& asset : assets) {
    // Each matching asset overwrites the field, so with two title assets the later one's len wins.
    if (asset.Title) summary.titleLen = asset.Title->Len;
    if (asset.Img) {
      const auto& img = *asset.Img;
      summary.imgType = img.Type;
      summary.imgW = img.W;
      summary.imgH = img.H;
      summary.imgWmin = img.Wmin;
      summary.imgHmin = img.Hmin;
      summary.imgMime = qvextrafunc::ImageMimeType(img.Mime.items());
    }
    // if constexpr keeps this branch out of the kWithData=false instantiation used by NativeFmt25,
    // so asset.Data is not read there.
    if constexpr (kWithData) {
      if (asset.Data) {
        summary.dataType = asset.Data->Type;
        summary.dataLen = asset.Data->Len;
      }
    }
  }
  return summary;
}

}  // namespace

const openrtb25::Nativefmt* NativeRequest25(const openrtb25::Native& native) {
  // request is preferred when both it and requestobj are present.
  if (native.Request) return &*native.Request;
  if (native.RequestObj) return &*native.RequestObj;
  return nullptr;
}

qvgetad_models::NativeFmt NativeFmt25(const openrtb25::Nativefmt& request) { return Summary<false>(request.Asset); }

qvgetad_models::NativeFmt NativeFmt3(const openrtb3::Nativefmt& nativefmt) { return Summary<true>(nativefmt.Asset); }

}  // namespace qvnativead
