// The native request summary of an impression (OpenRTB 2.5) or display placement (3.0), made from its native
// request's assets in order, a later asset overwriting what an earlier one wrote:
//   title asset: "titleLen" = its len;
//   image asset: "imgType", "imgW", "imgH", "imgWmin", "imgHmin" from type, w, h, wmin, hmin, and "imgMime" the
//                image type words of its MIME list (qvextrafunc::ImageMimeType; "jpg,gif,jpeg,png" without one);
//   data asset:  OpenRTB 3.0 only, "dataType" and "dataLen" from its type and len.
#pragma once

#include "json/list.h"
#include "openrtb/openrtb25/native.h"
#include "openrtb/openrtb3/placement.h"
#include "qvgetad_models/nativefmt.h"

namespace qvnativead {

// The native request a 2.5 native object is bid and answered from: its "request", or its "requestobj" when it
// has only that; nullptr when it has neither (the impression then asks for no native ad).
const openrtb25::Nativefmt* NativeRequest25(const openrtb25::Native& native);

qvgetad_models::NativeFmt NativeFmt25(const openrtb25::Nativefmt& request);

// `nativefmt`: the native format of the display placement.
qvgetad_models::NativeFmt NativeFmt3(const openrtb3::Nativefmt& nativefmt);

}  // namespace qvnativead
