/*
 * Builds the native response objects of OpenRTB 2.5 and 3.0 from the request's native assets and
 * the chosen ad. One template, AssetList, walks the request assets in order and hands each title,
 * image or data entry to a version struct (Entries25 or Entries3), which writes the entry in that
 * version's shape. NativeObject25 and NativeObject then wrap the list with the click link and the
 * tracker URLs. The icon URL and the main image URL are each built at most once per call and
 * shared by every asset that asks for them.
 */
#include "qvmarkup/markup_native.h"

#include <optional>
#include <string>
#include <tuple>
#include <utility>

namespace qvmarkup {
namespace {

// An image asset of this type gets the ad's icon image with no size; every other image type gets
// the main image with the ad's width and height.
constexpr int64_t kIconImageType = 1;

// How one OpenRTB version writes an entry's title, image and data.
struct Entries25 {
  using Entry = openrtb25::Assetval;
  static void Title(Entry& entry, std::string_view text) {
    entry.Title.emplace();
    entry.Title->Text = text;
  }
  // In 2.5 the image is a nested object, so the size goes into Img's W and H; a null size (the
  // icon) leaves them unset.
  static void Image(Entry& entry, std::string url, std::optional<std::pair<int64_t, int64_t>> size) {
    entry.Img.emplace();
    entry.Img->Url = std::move(url);
    if (size) std::tie(entry.Img->W, entry.Img->H) = *size;
  }
  // Data is always created here, so a missing text still gives a data object, just without a
  // value.
  static void Data(Entry& entry, const std::string* text) {
    entry.Data.emplace();
    if (text) entry.Data->Value = *text;
  }
};

struct Entries3 {
  using Entry = openrtb3::Assetval;
  static void Title(Entry& entry, std::string_view text) {
    entry.Title.emplace();
    entry.Title->Text = text;
  }
  // In 3.0 the image is the URL text itself and the size sits on the entry, beside it.
  static void Image(Entry& entry, std::string url, std::optional<std::pair<int64_t, int64_t>> size) {
    entry.Img = std::move(url);
    if (size) std::tie(entry.W, entry.H) = *size;
  }
  static void Data(Entry& entry, const std::string* text) {
    // With no text the entry gets no data member at all, unlike the 2.5 version above.
    if (text) entry.Data = *text;
  }
};

// Points into the ad's Data_objects map, so the result lives as long as the ad; it is null when
// the ad has no map or no text for this type.
const std::string* DataText(const MarkupAd& ad, int64_t type) {
  if (ad.Data_objects == nullptr) return nullptr;
  auto it = ad.Data_objects->find(type);
  return it == ad.Data_objects->end() ? nullptr : &it->second;
}

// The asset list of both versions; RequestAsset is the version's native request asset (same member names).
template <typename Entries, typename RequestAsset>
qvjson::List<typename Entries::Entry> AssetList(const UrlBases& bases, const MarkupAd& ad,
                                                const qvjson::List<RequestAsset>& assets) {
  using Entry = typename Entries::Entry;
  std::optional<std::string> icon_url, image_url;  // made on first use, once per object
  qvjson::List<Entry> list;
  list.reserve(assets.size());
  for (const RequestAsset& asset : assets) {
    // Each call appends a fresh entry carrying the asset's id and req. An asset asking for a title
    // and an image therefore yields two entries with one id, ordered title, image, data, while an
    // asset asking for none adds nothing.
    auto entry = [&]() -> Entry& {
      Entry& made = list.emplace_back();
      made.Id = asset.Id;
      made.Required = asset.Req;
      return made;
    };
    if (asset.Title) Entries::Title(entry(), ad.Title);
    if (asset.Img) {
      if (asset.Img->Type == kIconImageType) {
        // Example: three image assets of type 1 call ImageUrl for Icon_image once, and all three
        // entries get a copy of that string.
        if (!icon_url) icon_url = ImageUrl(bases, ad.Icon_image);
        Entries::Image(entry(), *icon_url, std::nullopt);
      } else {
        if (!image_url) image_url = ImageUrl(bases, ad.Filename);
        Entries::Image(entry(), *image_url, std::pair{ad.Width, ad.Height});
      }
    }
    if (asset.Data) Entries::Data(entry(), DataText(ad, asset.Data->Type));
  }
  return list;
}

}  // namespace

openrtb25::Admobject NativeObject25(const UrlBases& bases, const MarkupAd& ad, const ViewerUrls& urls,
                                    const qvjson::List<openrtb25::Asset>& assets, std::string_view dmp_pixel) {
  openrtb25::Admobject object;
  // The 2.5 answer nests the native response inside the ad markup object.
  openrtb25::Nativeres& native = object.Nativeres.emplace();
  native.Asset = AssetList<Entries25>(bases, ad, assets);
  native.Link.emplace().Url = urls.click;
  // Impression tracker order is impression, cookie sync, then the DMP pixel; only the 2.5 object
  // carries the pixel.
  native.Imptrackers = {urls.impression, urls.cookie_sync, std::string(dmp_pixel)};
  return object;
}

openrtb3::Nativeres NativeObject(const UrlBases& bases, const MarkupAd& ad, const ViewerUrls& urls,
                                 const qvjson::List<openrtb3::Asset>& assets) {
  openrtb3::Nativeres native;
  native.Asset = AssetList<Entries3>(bases, ad, assets);
  openrtb3::Link& link = native.Link.emplace();
  link.Url = urls.click;
  // In 3.0 the trackers live on the link, and there is no DMP pixel.
  link.Trkr = {urls.impression, urls.cookie_sync};
  return native;
}

}  // namespace qvmarkup
