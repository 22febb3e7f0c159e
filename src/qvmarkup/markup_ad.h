// MarkupAd: the values of the chosen ad that its URLs, banner markup and native object are made of. It views
// the ad record it was taken from, which must outlive it; the member names are the record's own.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace qvmarkup {

struct MarkupAd {
  int64_t Ad_id = 0;
  int64_t Placement_id = 0;      // the campaign id
  std::string_view Storagetype;  // chooses the banner markup: "web", "html", "txt"
  std::string_view Url;          // landing page
  std::string_view Filename;     // creative image, under the ad server's image directory
  std::string_view Icon_image;   // native icon image, likewise
  int64_t Width = 0;
  int64_t Height = 0;
  std::string_view Htmltemplate;  // the HTML of an HTML banner, written as the advertiser made it
  std::string_view Bannertext;    // the text of a text ad
  std::string_view Title;         // native title
  const std::map<int64_t, std::string>* Data_objects = nullptr;  // native data texts by data asset type; may be null
};

}  // namespace qvmarkup
