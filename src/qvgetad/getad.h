// The candidate ad record: one row of the ad-server database (a banner of any media kind with its campaign and
// advertiser), as every ad search builds it and every later stage of a bid pipeline reads it.
//
// A record is a plain value, read-only once a candidate list refers to it: lists share records rather than copy
// them (candidate_list.h), and a stage that must change an ad changes a copy of its own. A field that a search
// does not fill keeps its zero value (0, empty text, NULL, no map).
//
// Cache JSON form (the banner lists kept in Redis): one object per record whose member names are the field
// names, in field order, every field present; a nullable text as {"String":..,"Valid":..}, a nullable int as
// {"Int64":..,"Valid":..}, `Data_objects` as null or an object keyed by the decimal asset types. Reading the form
// back gives an equal record, except for the matched deal and its floor, which the form does not hold
// (private-deal copies are made after the cache is read and never cached).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "json/fields.h"
#include "qvdb/values.h"
#include "qvgetad/nullable_json.h"

namespace qvgetad {

struct GetAd {
  // Banner, campaign and advertiser columns: every search fills these, except the native-only ones.
  int64_t Ad_id = 0;
  int64_t Clientid = 0;
  std::string Clientname;
  int64_t Placement_id = 0;
  std::string Name;
  std::string Storagetype;
  std::string Filename;
  std::string Ext_bannertype;  // native only
  std::string Icon_image;      // native only
  std::string Is_icon_image;   // native only
  std::string Imageurl;
  std::optional<std::map<int64_t, std::string>> Data_objects;  // native only: by data asset type
  int64_t Width = 0;                                           // video: -3 linear, -2 non-linear overlay
  int64_t Height = 0;
  int64_t Weight = 0;
  std::string Url;
  std::string Bannertext;
  std::string Compiledlimitation;
  std::string Revenue;  // CPM in decimal text; empty when the column is NULL
  qvdb::NullString SecondRevenue;
  int64_t Revenue_type = 0;  // 1 CPM, 2 CPC, 3 CPA
  int64_t Campaign_weight = 0;
  std::string Htmltemplate;

  // Never filled; always 0.
  int64_t Wmin = 0;
  int64_t Hmin = 0;

  // Native title.
  std::string Title;
  int64_t Length = 0;

  // Private marketplace.
  int64_t Pmp = 0;
  std::string Deal_id;  // deal ids joined by ","

  // Banner columns that only the video and native searches read.
  std::string Parameters;
  int64_t Status = 0;
  int64_t Banner_vast_element_id = 0;

  // VAST creative: the video and audio searches.
  std::string Vast_element_type;
  qvdb::NullString Vast_video_id;
  int64_t Vast_type = 0;
  qvdb::NullInt64 Vast_video_duration;
  qvdb::NullString Vast_video_delivery;
  int64_t Get_third_internal_type = 0;  // 1 inline, otherwise a wrapper
  qvdb::NullString Vast_video_type;
  qvdb::NullString Vast_video_bitrate;
  qvdb::NullString Vast_net_connection_url;
  qvdb::NullString Vast_video_filename;
  qvdb::NullInt64 Vast_video_height;
  qvdb::NullInt64 Vast_video_width;
  qvdb::NullString Vast_video_outgoing_filename;
  int64_t Vast_companion_banner_id = 0;
  qvdb::NullInt64 Vast_overlay_height;
  qvdb::NullInt64 Vast_overlay_width;
  qvdb::NullString Vast_video_clickthrough_url;
  qvdb::NullString Vast_overlay_action;
  qvdb::NullString Vast_overlay_format;
  qvdb::NullString Vast_overlay_text_title;
  qvdb::NullString Vast_overlay_text_description;
  qvdb::NullString Vast_overlay_text_call;
  qvdb::NullString Vast_creative_type;
  std::string Vast_thirdparty_impression;
  std::string Vast_wrapper_url;
  std::string Vast_version;
  qvdb::NullString Vast_overlay_wrapper;
  qvdb::NullString Vast_overlay_version;
  qvdb::NullString Vast_video_skip_duration;
  qvdb::NullString Vast_video_skip_progress_duration;
  qvdb::NullString Vast_thirdparty_clicktracking;
  qvdb::NullString Vast_thirdparty_clickcustom;
  qvdb::NullInt64 Vast_overlay_expanded_width;
  qvdb::NullInt64 Vast_overlay_expanded_height;
  int64_t Vast_thirdparty_companion_expandedwidth = 0;
  int64_t Vast_thirdparty_companion_expandedheight = 0;
  std::string Vast_thirdparty_companion_clicktracking;
  qvdb::NullString Vast_overlay_expandedminduration;
  int64_t Vast_wrapper_followadditional = 0;
  int64_t Vast_wrapper_allowmultipleads = 0;
  int64_t Vast_wrapper_fallbacknoads = 0;
  qvdb::NullInt64 Vast_thirdparty_companion_assetwidth;
  qvdb::NullInt64 Vast_thirdparty_companion_assetheight;
  qvdb::NullString Vast_thirdparty_companion_pxratio;
  qvdb::NullString Vast_thirdparty_companion_alttext;
  qvdb::NullInt64 Vast4_min_bitrate;
  qvdb::NullInt64 Vast4_max_bitrate;
  qvdb::NullString Vast4_verificationurl2;
  qvdb::NullString Vast4_verificationurl1;
  std::string Vast4_adverificationtype2;
  std::string Vast4_adverificationtype1;
  int64_t Is_conditionalad = 0;
  qvdb::NullString Vast_icon_filename;
  qvdb::NullInt64 Vast_icon_xposition;
  qvdb::NullInt64 Vast_icon_yposition;
  qvdb::NullString Vast_icon_duration;
  qvdb::NullString Vast_icon_offset;
  int64_t Vast_icon_height = 0;
  int64_t Vast_icon_width = 0;
  qvdb::NullString Icon_click_url;
  qvdb::NullString Icon_track_url;
  qvdb::NullString Iabcategory;
  qvdb::NullString Vast_video_outgoing_filename1;
  qvdb::NullString Vast_video_type_1;
  qvdb::NullString Vast_video_bitrate_1;
  qvdb::NullString Vast_video_outgoing_filename2;
  qvdb::NullString Vast_video_type_2;
  qvdb::NullString Vast_video_bitrate_2;
  int64_t Ad_type = 0;
  int64_t Audio_type = 0;
  std::string Interactive_mediafile;
  int64_t Is_mezzininefile = 0;
  int64_t Mezzanine_en = 0;  // 1 the uploaded file, 2 the file given by URL
  std::string Internal_file;
  std::string Url_file;
  std::string Vast_4_1_url;
  std::string Vast_4_1_type_file;
  std::string Vast_4_1_language;
  std::string Vast_4_1_url_1;
  std::string Vast_4_1_type_file_1;
  std::string Vast_4_1_language_1;
  std::string Vast_4_1_url_2;
  std::string Vast_4_1_type_file_2;
  std::string Vast_4_1_language_2;
  qvdb::NullString Blocked_category;

  // The one request deal that this copy of the ad matched, set by the private-deal filter on each copy it
  // makes; absent when the request was not private. Not part of the cache form.
  std::optional<std::string> Matched_deal;
  // That deal's floor (`bidfloor`): a bid on the copy must beat it. 0 when there is no matched deal.
  double Matched_deal_floor = 0;

  // The deal id a bid on this ad carries: the matched deal of a private-deal copy, else the campaign's
  // `Deal_id` text.
  const std::string& BidDealId() const { return Matched_deal ? *Matched_deal : Deal_id; }

  bool operator==(const GetAd&) const = default;

  // The cache form writes every field, under its own name.
#define QV_GETAD_FIELD(Member) QV_FIELD(Member, #Member, qvjson::kAlways)
  // clang-format off
  QV_RECORD_FIELDS(GetAd,
                   QV_GETAD_FIELD(Ad_id),
                   QV_GETAD_FIELD(Clientid),
                   QV_GETAD_FIELD(Clientname),
                   QV_GETAD_FIELD(Placement_id),
                   QV_GETAD_FIELD(Name),
                   QV_GETAD_FIELD(Storagetype),
                   QV_GETAD_FIELD(Filename),
                   QV_GETAD_FIELD(Ext_bannertype),
                   QV_GETAD_FIELD(Icon_image),
                   QV_GETAD_FIELD(Is_icon_image),
                   QV_GETAD_FIELD(Imageurl),
                   QV_GETAD_FIELD(Data_objects),
                   QV_GETAD_FIELD(Width),
                   QV_GETAD_FIELD(Height),
                   QV_GETAD_FIELD(Weight),
                   QV_GETAD_FIELD(Url),
                   QV_GETAD_FIELD(Bannertext),
                   QV_GETAD_FIELD(Compiledlimitation),
                   QV_GETAD_FIELD(Revenue),
                   QV_GETAD_FIELD(SecondRevenue),
                   QV_GETAD_FIELD(Revenue_type),
                   QV_GETAD_FIELD(Campaign_weight),
                   QV_GETAD_FIELD(Htmltemplate),
                   QV_GETAD_FIELD(Wmin),
                   QV_GETAD_FIELD(Hmin),
                   QV_GETAD_FIELD(Title),
                   QV_GETAD_FIELD(Length),
                   QV_GETAD_FIELD(Pmp),
                   QV_GETAD_FIELD(Deal_id),
                   QV_GETAD_FIELD(Parameters),
                   QV_GETAD_FIELD(Status),
                   QV_GETAD_FIELD(Banner_vast_element_id),
                   QV_GETAD_FIELD(Vast_element_type),
                   QV_GETAD_FIELD(Vast_video_id),
                   QV_GETAD_FIELD(Vast_type),
                   QV_GETAD_FIELD(Vast_video_duration),
                   QV_GETAD_FIELD(Vast_video_delivery),
                   QV_GETAD_FIELD(Get_third_internal_type),
                   QV_GETAD_FIELD(Vast_video_type),
                   QV_GETAD_FIELD(Vast_video_bitrate),
                   QV_GETAD_FIELD(Vast_net_connection_url),
                   QV_GETAD_FIELD(Vast_video_filename),
                   QV_GETAD_FIELD(Vast_video_height),
                   QV_GETAD_FIELD(Vast_video_width),
                   QV_GETAD_FIELD(Vast_video_outgoing_filename),
                   QV_GETAD_FIELD(Vast_companion_banner_id),
                   QV_GETAD_FIELD(Vast_overlay_height),
                   QV_GETAD_FIELD(Vast_overlay_width),
                   QV_GETAD_FIELD(Vast_video_clickthrough_url),
                   QV_GETAD_FIELD(Vast_overlay_action),
                   QV_GETAD_FIELD(Vast_overlay_format),
                   QV_GETAD_FIELD(Vast_overlay_text_title),
                   QV_GETAD_FIELD(Vast_overlay_text_description),
                   QV_GETAD_FIELD(Vast_overlay_text_call),
                   QV_GETAD_FIELD(Vast_creative_type),
                   QV_GETAD_FIELD(Vast_thirdparty_impression),
                   QV_GETAD_FIELD(Vast_wrapper_url),
                   QV_GETAD_FIELD(Vast_version),
                   QV_GETAD_FIELD(Vast_overlay_wrapper),
                   QV_GETAD_FIELD(Vast_overlay_version),
                   QV_GETAD_FIELD(Vast_video_skip_duration),
                   QV_GETAD_FIELD(Vast_video_skip_progress_duration),
                   QV_GETAD_FIELD(Vast_thirdparty_clicktracking),
                   QV_GETAD_FIELD(Vast_thirdparty_clickcustom),
                   QV_GETAD_FIELD(Vast_overlay_expanded_width),
                   QV_GETAD_FIELD(Vast_overlay_expanded_height),
                   QV_GETAD_FIELD(Vast_thirdparty_companion_expandedwidth),
                   QV_GETAD_FIELD(Vast_thirdparty_companion_expandedheight),
                   QV_GETAD_FIELD(Vast_thirdparty_companion_clicktracking),
                   QV_GETAD_FIELD(Vast_overlay_expandedminduration),
                   QV_GETAD_FIELD(Vast_wrapper_followadditional),
                   QV_GETAD_FIELD(Vast_wrapper_allowmultipleads),
                   QV_GETAD_FIELD(Vast_wrapper_fallbacknoads),
                   QV_GETAD_FIELD(Vast_thirdparty_companion_assetwidth),
                   QV_GETAD_FIELD(Vast_thirdparty_companion_assetheight),
                   QV_GETAD_FIELD(Vast_thirdparty_companion_pxratio),
                   QV_GETAD_FIELD(Vast_thirdparty_companion_alttext),
                   QV_GETAD_FIELD(Vast4_min_bitrate),
                   QV_GETAD_FIELD(Vast4_max_bitrate),
                   QV_GETAD_FIELD(Vast4_verificationurl2),
                   QV_GETAD_FIELD(Vast4_verificationurl1),
                   QV_GETAD_FIELD(Vast4_adverificationtype2),
                   QV_GETAD_FIELD(Vast4_adverificationtype1),
                   QV_GETAD_FIELD(Is_conditionalad),
                   QV_GETAD_FIELD(Vast_icon_filename),
                   QV_GETAD_FIELD(Vast_icon_xposition),
                   QV_GETAD_FIELD(Vast_icon_yposition),
                   QV_GETAD_FIELD(Vast_icon_duration),
                   QV_GETAD_FIELD(Vast_icon_offset),
                   QV_GETAD_FIELD(Vast_icon_height),
                   QV_GETAD_FIELD(Vast_icon_width),
                   QV_GETAD_FIELD(Icon_click_url),
                   QV_GETAD_FIELD(Icon_track_url),
                   QV_GETAD_FIELD(Iabcategory),
                   QV_GETAD_FIELD(Vast_video_outgoing_filename1),
                   QV_GETAD_FIELD(Vast_video_type_1),
                   QV_GETAD_FIELD(Vast_video_bitrate_1),
                   QV_GETAD_FIELD(Vast_video_outgoing_filename2),
                   QV_GETAD_FIELD(Vast_video_type_2),
                   QV_GETAD_FIELD(Vast_video_bitrate_2),
                   QV_GETAD_FIELD(Ad_type),
                   QV_GETAD_FIELD(Audio_type),
                   QV_GETAD_FIELD(Interactive_mediafile),
                   QV_GETAD_FIELD(Is_mezzininefile),
                   QV_GETAD_FIELD(Mezzanine_en),
                   QV_GETAD_FIELD(Internal_file),
                   QV_GETAD_FIELD(Url_file),
                   QV_GETAD_FIELD(Vast_4_1_url),
                   QV_GETAD_FIELD(Vast_4_1_type_file),
                   QV_GETAD_FIELD(Vast_4_1_language),
                   QV_GETAD_FIELD(Vast_4_1_url_1),
                   QV_GETAD_FIELD(Vast_4_1_type_file_1),
                   QV_GETAD_FIELD(Vast_4_1_language_1),
                   QV_GETAD_FIELD(Vast_4_1_url_2),
                   QV_GETAD_FIELD(Vast_4_1_type_file_2),
                   QV_GETAD_FIELD(Vast_4_1_language_2),
                   QV_GETAD_FIELD(Blocked_category))
  // clang-format on
#undef QV_GETAD_FIELD
};

}  // namespace qvgetad
