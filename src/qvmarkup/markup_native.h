// The native response objects of a native bid, made from the request's native assets and the chosen ad.
//
// For every request asset, in request order, up to three entries with the asset's id and req: one for a title
// (the ad's Title), one for an image (type 1, the icon: the image URL of Icon_image; any other type: the image
// URL of Filename with the ad's Width and Height), one for a data asset (the ad's Data_objects text of the
// asset's data type). An asset asking for none of these gives no entry; one asking for a title and an image
// gives two entries with the same id, title first. The objects are records: their JSON comes from the models'
// field lists and the JSON writer escapes every text.
#pragma once

#include <string_view>

#include "json/list.h"
#include "openrtb/openrtb25/native.h"
#include "openrtb/openrtb25/response.h"
#include "openrtb/openrtb3/placement.h"
#include "openrtb/openrtb3/response.h"
#include "qvmarkup/markup_ad.h"
#include "qvmarkup/own_urls.h"

namespace qvmarkup {

// OpenRTB 2.5: {"native": {asset, link {url: click URL}, imptrackers [impression URL, cookie-sync URL,
// `dmp_pixel`]}}. A data type the ad holds no text for gives a data entry whose value is empty. `assets` are the
// assets of the impression's native request.
openrtb25::Admobject NativeObject25(const UrlBases& bases, const MarkupAd& ad, const ViewerUrls& urls,
                                    const qvjson::List<openrtb25::Asset>& assets, std::string_view dmp_pixel);

// OpenRTB 3.0: {asset, link {url: click URL, trkr [impression URL, cookie-sync URL]}}; images are URL texts
// with the size beside them. A data type the ad holds no text for gives an entry without data. `assets` are
// the assets of the display placement's native format.
openrtb3::Nativeres NativeObject(const UrlBases& bases, const MarkupAd& ad, const ViewerUrls& urls,
                                 const qvjson::List<openrtb3::Asset>& assets);

}  // namespace qvmarkup
