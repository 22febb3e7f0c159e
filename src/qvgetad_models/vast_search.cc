/*
 * Runs the video and audio searches: each turns the request's MIME types, protocols and (for
 * video) linearity into procedure arguments, calls its procedure and reads every row by position
 * through ReadVastAds. ReadVastAds checks a search-specific predicate on each record before the
 * private-deal filter, so a rejected row is never copied per deal. The duration and bit-rate
 * checks are shared by both searches; video applies them only for linearity 0 or 1, audio always.
 * Nothing is cached, so every call queries the database.
 */
#include "qvgetad_models/vast_search.h"

#include <charconv>
#include <tuple>
#include <utility>

#include "qvdb/qvdb.h"
#include "qvextrafunc/lists.h"
#include "qvextrafunc/vast.h"
#include "qvgetad_models/row_loop.h"

namespace qvgetad_models {
namespace {

using qvgetad::GetAd;

// The 111 result columns of both procedures, in result-set order: the banner's, campaign's and advertiser's
// columns, the banner's parameters and VAST element, a banner id (dropped), the 85 VAST fields, the second
// price and the upload type (dropped).
// clang-format off
constexpr auto kVastColumns = std::tuple{
    &GetAd::Ad_id, &GetAd::Clientid, &GetAd::Clientname, &GetAd::Placement_id, &GetAd::Name, &GetAd::Storagetype,
    &GetAd::Filename, &GetAd::Imageurl, &GetAd::Width, &GetAd::Height, &GetAd::Weight, &GetAd::Url,
    &GetAd::Bannertext, &GetAd::Compiledlimitation, &GetAd::Revenue, &GetAd::Revenue_type, &GetAd::Campaign_weight,
    &GetAd::Htmltemplate, &GetAd::Pmp, &GetAd::Deal_id, &GetAd::Parameters, &GetAd::Status,
    &GetAd::Banner_vast_element_id, kDropColumn, &GetAd::Vast_element_type, &GetAd::Vast_video_id, &GetAd::Vast_type,
    &GetAd::Vast_video_duration, &GetAd::Vast_video_delivery, &GetAd::Get_third_internal_type,
    &GetAd::Vast_video_type, &GetAd::Vast_video_bitrate, &GetAd::Vast_net_connection_url,
    &GetAd::Vast_video_filename, &GetAd::Vast_video_height, &GetAd::Vast_video_width,
    &GetAd::Vast_video_outgoing_filename, &GetAd::Vast_companion_banner_id, &GetAd::Vast_overlay_height,
    &GetAd::Vast_overlay_width, &GetAd::Vast_video_clickthrough_url, &GetAd::Vast_overlay_action,
    &GetAd::Vast_overlay_format, &GetAd::Vast_overlay_text_title, &GetAd::Vast_overlay_text_description,
    &GetAd::Vast_overlay_text_call, &GetAd::Vast_creative_type, &GetAd::Vast_thirdparty_impression,
    &GetAd::Vast_wrapper_url, &GetAd::Vast_version, &GetAd::Vast_overlay_wrapper, &GetAd::Vast_overlay_version,
    &GetAd::Vast_video_skip_duration, &GetAd::Vast_video_skip_progress_duration,
    &GetAd::Vast_thirdparty_clicktracking, &GetAd::Vast_thirdparty_clickcustom, &GetAd::Vast_overlay_expanded_width,
    &GetAd::Vast_overlay_expanded_height, &GetAd::Vast_thirdparty_companion_expandedwidth,
    &GetAd::Vast_thirdparty_companion_expandedheight, &GetAd::Vast_thirdparty_companion_clicktracking,
    &GetAd::Vast_overlay_expandedminduration, &GetAd::Vast_wrapper_followadditional,
    &GetAd::Vast_wrapper_allowmultipleads, &GetAd::Vast_wrapper_fallbacknoads,
    &GetAd::Vast_thirdparty_companion_assetwidth, &GetAd::Vast_thirdparty_companion_assetheight,
    &GetAd::Vast_thirdparty_companion_pxratio, &GetAd::Vast_thirdparty_companion_alttext, &GetAd::Vast4_min_bitrate,
    &GetAd::Vast4_max_bitrate, &GetAd::Vast4_verificationurl2, &GetAd::Vast4_verificationurl1,
    &GetAd::Vast4_adverificationtype2, &GetAd::Vast4_adverificationtype1, &GetAd::Is_conditionalad,
    &GetAd::Vast_icon_filename, &GetAd::Vast_icon_xposition, &GetAd::Vast_icon_yposition, &GetAd::Vast_icon_duration,
    &GetAd::Vast_icon_offset, &GetAd::Vast_icon_height, &GetAd::Vast_icon_width, &GetAd::Icon_click_url,
    &GetAd::Icon_track_url, &GetAd::Iabcategory, &GetAd::Vast_video_outgoing_filename1, &GetAd::Vast_video_type_1,
    &GetAd::Vast_video_bitrate_1, &GetAd::Vast_video_outgoing_filename2, &GetAd::Vast_video_type_2,
    &GetAd::Vast_video_bitrate_2, &GetAd::Ad_type, &GetAd::Audio_type, &GetAd::Interactive_mediafile,
    &GetAd::Is_mezzininefile, &GetAd::Mezzanine_en, &GetAd::Internal_file, &GetAd::Url_file, &GetAd::Vast_4_1_url,
    &GetAd::Vast_4_1_type_file, &GetAd::Vast_4_1_language, &GetAd::Vast_4_1_url_1, &GetAd::Vast_4_1_type_file_1,
    &GetAd::Vast_4_1_language_1, &GetAd::Vast_4_1_url_2, &GetAd::Vast_4_1_type_file_2, &GetAd::Vast_4_1_language_2,
    &GetAd::Blocked_category, &GetAd::SecondRevenue, kDropColumn};
// clang-format on
static_assert(std::tuple_size_v<decltype(kVastColumns)> == 111);

constexpr std::string_view kGetVideoAdCall = "CALL getVideoAd(?, ?, ?, ?, ?, ?, ?)";
// The audio procedure takes no linearity or overlay argument.
constexpr std::string_view kGetAudioAdCall = "CALL getAudioAd(?, ?, ?, ?, ?)";

// No trailing separator: {"video/mp4", "video/webm"} gives "video/mp4,video/webm", and an empty
// list gives an empty text.
std::string Joined(const std::vector<std::string>& texts) {
  std::string joined;
  for (size_t i = 0; i < texts.size(); ++i) {
    if (i) joined += ',';
    joined += texts[i];
  }
  return joined;
}

// Reads the rows of a procedure call, keeping the ads that `fits` and passing them through the deal filter.
template <typename Fits>
AdSearchResult ReadVastAds(qvdb::QueryResult called, int8_t is_pmp, const RequestDeals& deals, Fits&& fits) {
  // On a failed call the rows are never read.
  if (called.err) return {{}, std::move(called.err)};
  qvgetad::AdRecords list;
  qvdb::Error err = ReadAds(called.rows, kVastColumns, [&](GetAd&& ad) {
    // fits sees the record read-only; a rejected record never reaches the deal filter or the list.
    if (fits(static_cast<const GetAd&>(ad))) PrivateDealFilter(std::move(ad), is_pmp, deals, list);
  });
  // A read error discards the ads kept so far.
  if (err) return {{}, std::move(err)};
  return {qvgetad::CandidateList(std::move(list)), {}};
}

}  // namespace

bool DurationFits(const GetAd& ad, const VastBounds& bounds) {
  const int64_t duration = ad.Vast_video_duration.Int64;
  // A negative duration passes too, and with maxExtended -1 every ad passes before any bound is
  // checked, so minDuration is ignored as well.
  if (duration <= 0 || bounds.maxExtended == -1) return true;
  // maxDuration 30 with maxExtended 15 gives 45; a maxExtended of 0, or negative other than -1,
  // leaves it at 30.
  const int64_t upper = bounds.maxExtended > 0 ? bounds.maxDuration + bounds.maxExtended : bounds.maxDuration;
  if (bounds.minDuration != 0 && duration < bounds.minDuration) return false;
  // maxDuration 0 removes the upper bound even when maxExtended is positive.
  if (bounds.maxDuration != 0 && duration > upper) return false;
  return true;
}

int64_t BitRateOf(const GetAd& ad) {
  const std::string& text = ad.Vast_video_bitrate.String;
  int64_t value = 0;
  // from_chars takes no leading '+' or blank, so "+1500" and " 1500" read as 0, as does a text
  // that overflows; a leading '-' is read, so "-5" gives -5.
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return 0;
  return value;
}

bool BitRateFits(int64_t bit_rate, const VastBounds& bounds) {
  // Bounds are inclusive: with 500 and 2000, both ends fit and 2001 does not; a bound of 0 is
  // skipped.
  if (bounds.minBitRate != 0 && bit_rate < bounds.minBitRate) return false;
  if (bounds.maxBitRate != 0 && bit_rate > bounds.maxBitRate) return false;
  return true;
}

VastSearchCall VideoSearchCall(const std::vector<std::string>& mime, const std::vector<int64_t>& ctype,
                               int64_t lineartype) {
  // Both searches make ctype2 and inWrap from the same Vasttype result; video also takes overlay
  // from it.
  const qvextrafunc::VastTypes types = qvextrafunc::Vasttype(ctype);
  VastSearchCall call;
  call.mime1 = Joined(mime);
  call.ctype2 = qvextrafunc::ArrayToString(types.ctype1, ",");
  // Linearity 0 leaves the argument unset; VideoSearch then binds a NULL instead of 0.
  if (lineartype != 0) call.linearity = lineartype;
  call.inWrap = lineartype == 2 ? "0" : qvextrafunc::ArrayToString(types.inWrap, ",");
  // Only linearity 1 leaves overlay empty; 0, 2 and any other value bind the overlay classes.
  if (lineartype != 1) call.overlay = qvextrafunc::ArrayToString(types.ovWrap, ",");
  return call;
}

VastSearchCall AudioSearchCall(const std::vector<std::string>& mime, const std::vector<int64_t>& ctype) {
  const qvextrafunc::VastTypes types = qvextrafunc::Vasttype(ctype);
  VastSearchCall call;
  call.mime1 = Joined(mime);
  call.ctype2 = qvextrafunc::ArrayToString(types.ctype1, ",");
  call.inWrap = qvextrafunc::ArrayToString(types.inWrap, ",");
  return call;
}

AdSearchResult VideoSearch(const std::vector<std::string>& mime, const std::vector<int64_t>& ctype, int64_t lineartype,
                           const VastBounds& bounds, int64_t dsp_ids, int8_t is_pmp, const RequestDeals& deals) {
  const VastSearchCall call = VideoSearchCall(mime, ctype, lineartype);
  const qvdb::Arg linearity = call.linearity ? qvdb::Arg(*call.linearity) : qvdb::Arg(nullptr);
  // Linearity 2, or any value other than 0 and 1, keeps every ad the procedure returns, with no
  // duration or bit-rate check.
  const bool filtered = lineartype == 0 || lineartype == 1;
  return ReadVastAds(
      qvdb::DbQuery(kGetVideoAdCall, call.mime1, call.ctype2, linearity, call.inWrap, call.overlay, dsp_ids, is_pmp),
      is_pmp, deals, [&](const GetAd& ad) {
        if (!filtered) return true;
        if (!DurationFits(ad, bounds)) return false;
        const int64_t bit_rate = BitRateOf(ad);
        // A bit rate of 0, negative or unreadable skips the bit-rate bounds for video, so
        // "1500kbps" passes any range.
        return bit_rate <= 0 || BitRateFits(bit_rate, bounds);
      });
}

AdSearchResult AudioSearch(const std::vector<std::string>& mime, const std::vector<int64_t>& ctype,
                           const VastBounds& bounds, int64_t dsp_ids, int8_t is_pmp, const RequestDeals& deals) {
  const VastSearchCall call = AudioSearchCall(mime, ctype);
  // Audio always checks the duration, and checks the bit rate even when it reads as 0, so with a
  // positive minBitRate an unreadable bit rate is rejected.
  return ReadVastAds(qvdb::DbQuery(kGetAudioAdCall, call.mime1, call.ctype2, call.inWrap, dsp_ids, is_pmp), is_pmp,
                     deals,
                     [&](const GetAd& ad) { return DurationFits(ad, bounds) && BitRateFits(BitRateOf(ad), bounds); });
}

}  // namespace qvgetad_models
