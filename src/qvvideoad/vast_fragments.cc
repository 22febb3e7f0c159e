/*
 * Fills a VastDraft's fragment table, keyed by VastSlot, with the XML pieces for a layout's slots.
 * The constructor sets the tracking URL that the viewability and icon builders extend with an
 * event name. FillCommon writes the pieces every form shares, reading advertiser and category
 * names through the lookups and the time and random values through the setup's seams. FillLinear
 * writes the click, media, caption, icon and duration pieces. Audio mainly differs by putting
 * CDATA sections on their own lines and using fixed media sizes. Builders return an empty text
 * when they have nothing to show.
 */
#include "qvvideoad/vast_fragments.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <system_error>

#include "qvextrafunc/lists.h"
#include "qvextrafunc/text.h"
#include "qvmarkup/digest_hex.h"
#include "qvmarkup/escape.h"
#include "qvmarkup/notice_urls.h"
#include "qvvideoad/expiry_time.h"
#include "qvvideoad/vast_text.h"

namespace qvvideoad {
namespace {

using S = VastSlot;

// Turns a number into decimal text through AppendDecimal, for fragments that hold the number
// alone.
std::string Decimal(int64_t value) {
  std::string text;
  qvmarkup::AppendDecimal(text, value);
  return text;
}

// A CDATA section on a line of its own between two tags (the audio form of most elements).
void AppendCdataOnItsLine(std::string& out, std::string_view value) {
  // The line breaks go on both sides, so the value sits on its own line between the element's
  // tags.
  out += '\n';
  AppendCdata(out, value);
  out += '\n';
}

// Walks the comma-separated codes in order and writes one Category per piece, e.g. "a,b" gives two
// elements and "a,,b" looks up an empty middle piece as well.
std::string Categories(VastDraft& draft, VastLookups& lookups, const qvredis::RedisClient& redisClient) {
  std::string_view values = draft.ad.Iabcategory.String;
  if (values.empty()) return {};
  std::string out;
  // The time is read once, so every lookup in the list sees the same moment.
  const auto now = draft.setup.seams.now();
  while (true) {
    size_t comma = values.find(',');
    std::string_view value = values.substr(0, comma);
    out += "<Category authority='";
    AppendXmlText(out, draft.setup.settings.category_authority);
    out += "'>";
    // The name, not the stored code, goes into the CDATA.
    AppendCdata(out, lookups.CategoryName(value, redisClient, now));
    out += "</Category>";
    // Stopping after the last piece makes a text without a comma a single category.
    if (comma == std::string_view::npos) break;
    values.remove_prefix(comma + 1);
  }
  return out;
}

// One verification entry: code "1" a JavaScript resource, "2" a Flash resource, with the entry's URL.
void AppendVerification(std::string& out, std::string_view url, std::string_view code) {
  // Any other code, or an empty URL, writes nothing for this entry.
  std::string_view resource = code == "1" ? "JavaScriptResource" : code == "2" ? "FlashResource" : "";
  if (url.empty() || resource.empty()) return;
  out += "<Verification><";
  out += resource;
  out += '>';
  AppendCdataOnItsLine(out, url);
  out += "</";
  out += resource;
  out += "></Verification>";
}

std::string Verifications(const qvgetad::GetAd& ad) {
  if (ad.Vast4_verificationurl1.String.empty() && ad.Vast4_verificationurl2.String.empty()) return {};
  std::string entries;
  AppendVerification(entries, ad.Vast4_verificationurl1.String, ad.Vast4_adverificationtype1);
  AppendVerification(entries, ad.Vast4_verificationurl2.String, ad.Vast4_adverificationtype2);
  // Both entries can still be skipped for unknown codes; then no empty AdVerifications is written.
  if (entries.empty()) return {};
  return "<AdVerifications>" + entries + "</AdVerifications>";
}

std::string ViewableImpression(const VastDraft& draft) {
  std::string out = "<ViewableImpression id=\"";
  // The id comes from the seams' random source, so it varies between drafts unless the seams fix
  // it.
  qvmarkup::AppendDecimal(out, draft.setup.seams.rand_number(10));
  out += "\"><Viewable>";
  // Each of the three URLs is the draft's tracking URL with its own event name appended.
  AppendCdata(out, draft.trackingUrl + "&event=viewable");
  out += "</Viewable><NotViewable>";
  AppendCdata(out, draft.trackingUrl + "&event=notviewable");
  out += "</NotViewable><ViewUndetermined>";
  AppendCdata(out, draft.trackingUrl + "&event=viewundetermined");
  out += "</ViewUndetermined></ViewableImpression>";
  return out;
}

std::string ErrorCode(const VastSettings& settings) {
  std::string out = "<Error>";
  // [ERRORCODE] stays literal in the URL, as the VAST error macro for the player to fill in.
  AppendCdata(out, settings.ad_server + "/www/delivery/errorcode.php?zoneid=0&errorcode=[ERRORCODE]");
  out += "</Error>";
  return out;
}

// "attribute=\"value\"" for a number that is not 0, else empty.
std::string NumberAttribute(std::string_view name, int64_t value) {
  // Zero means unset: maxBitrate 0 writes nothing, while 800 writes maxBitrate="800".
  if (value == 0) return {};
  std::string out(name);
  out += "=\"";
  qvmarkup::AppendDecimal(out, value);
  out += '"';
  return out;
}

// Values shared by up to three MediaFile elements of one draft and worked out once; the two
// bitrate fields are already whole attribute texts or empty.
struct MediaFileAttributes {
  std::string_view delivery;
  std::string width;
  std::string height;
  std::string max_bitrate;
  std::string min_bitrate;
};

std::string MediaFile(const MediaFileAttributes& common, std::string_view bitrate, std::string_view type,
                      std::string_view url, VastForm form) {
  std::string out = "<MediaFile delivery=\"";
  AppendXmlText(out, common.delivery);
  out += "\" bitrate=\"";
  AppendXmlText(out, bitrate);
  out += "\" width=\"";
  out += common.width;
  out += "\" height=\"";
  out += common.height;
  // The optional bitrate attributes go between fixed blanks, so an empty one leaves only its
  // blanks.
  out += "\" ";
  out += common.max_bitrate;
  out += ' ';
  out += common.min_bitrate;
  out += " type=\"";
  AppendXmlText(out, type);
  out += "\" scalable=\"true\" maintainAspectRatio=\"true\">";
  // Audio puts the CDATA on its own line with one blank on each side of the URL; video keeps it on
  // the tag's line.
  if (form == VastForm::kAudio) {
    out += '\n';
    out += "<![CDATA[ ";
    AppendCdataContent(out, url);
    out += " ]]>\n";
  } else {
    AppendCdata(out, url);
  }
  out += "</MediaFile>";
  return out;
}

void FillMediaFiles(VastDraft& draft) {
  const qvgetad::GetAd& ad = draft.ad;
  MediaFileAttributes common;
  common.delivery = ad.Vast_video_delivery.String;
  if (draft.form == VastForm::kAudio) {
    // Audio files get a fixed 25 by 25; video uses the player's size and falls back to 480 wide
    // and 640 high where the request gave 0.
    common.width = common.height = "25";
  } else {
    common.width = Decimal(draft.player.w != 0 ? draft.player.w : 480);
    common.height = Decimal(draft.player.h != 0 ? draft.player.h : 640);
  }
  common.max_bitrate = NumberAttribute("maxBitrate", ad.Vast4_max_bitrate.Int64);
  common.min_bitrate = NumberAttribute("minBitrate", ad.Vast4_min_bitrate.Int64);

  std::string_view first_type = ad.Vast_video_type.String;
  // Only the first file's type has video/x-mp4 mapped to video/mp4; the second and third types are
  // written as stored.
  if (first_type == "video/x-mp4") first_type = "video/mp4";
  // The first MediaFile is written even when its file name is empty; the other two only when their
  // names are set.
  draft.fragments[S::kMediaFile] =
      MediaFile(common, ad.Vast_video_bitrate.String, first_type, ad.Vast_video_outgoing_filename.String, draft.form);
  if (!ad.Vast_video_outgoing_filename1.String.empty()) {
    draft.fragments[S::kMediaFile1] = MediaFile(common, ad.Vast_video_bitrate_1.String, ad.Vast_video_type_1.String,
                                                ad.Vast_video_outgoing_filename1.String, draft.form);
  }
  if (!ad.Vast_video_outgoing_filename2.String.empty()) {
    draft.fragments[S::kMediaFile2] = MediaFile(common, ad.Vast_video_bitrate_2.String, ad.Vast_video_type_2.String,
                                                ad.Vast_video_outgoing_filename2.String, draft.form);
  }
}

// The icon file's extension decides its resource: the second dot-separated piece of the file's last path
// segment, "jpg" or "jpeg" for a JPEG image; anything else is written as an HTML resource.
bool IconIsJpeg(std::string_view file_name) {
  while (!file_name.empty() && file_name.back() == '/') file_name.remove_suffix(1);
  // Trailing slashes are dropped first, so "a/b.jpg/" reads as b.jpg; a name of slashes alone
  // becomes ".", whose second piece is empty.
  size_t slash = file_name.rfind('/');
  std::string_view base = slash == std::string_view::npos ? file_name : file_name.substr(slash + 1);
  if (base.empty()) base = ".";
  size_t dot = base.find('.');
  if (dot == std::string_view::npos) return false;
  std::string_view second = base.substr(dot + 1);
  // Only the piece right after the first dot counts, and case matters: "x.jpg.html" is JPEG, while
  // "x.min.jpg" and "x.JPG" are not.
  second = second.substr(0, second.find('.'));
  return second == "jpg" || second == "jpeg";
}

std::string Icon(const VastDraft& draft) {
  const qvgetad::GetAd& ad = draft.ad;
  // No icon file name, no Icons element.
  if (ad.Vast_icon_filename.String.empty()) return {};
  std::string out = "<Icons><Icon program=\"\" height= \"";
  qvmarkup::AppendDecimal(out, ad.Vast_icon_height);
  out += "\" width= \"";
  qvmarkup::AppendDecimal(out, ad.Vast_icon_width);
  out += "\" xPosition= \"";
  qvmarkup::AppendDecimal(out, ad.Vast_icon_xposition.Int64);
  out += "\" yPosition= \"";
  qvmarkup::AppendDecimal(out, ad.Vast_icon_yposition.Int64);
  out += "\" apiFramework=\"";
  // apiFramework is the player's API list joined with commas by ArrayToString.
  out += qvextrafunc::ArrayToString(draft.player.api, ",");
  out += "\" offset= \"";
  AppendXmlText(out, ad.Vast_icon_offset.String);
  out += "\" duration= \"";
  AppendXmlText(out, ad.Vast_icon_duration.String);
  out += "\">";
  // IconIsJpeg picks the resource; the click, tracking and view URLs after it reuse the draft's
  // tracking URL with icon event names.
  if (IconIsJpeg(ad.Vast_icon_filename.String)) {
    out += "<StaticResource creativeType=\"image/jpeg\">";
    AppendCdata(out, ad.Vast_icon_filename.String);
    out += "</StaticResource>";
  } else {
    out += "<HTMLResource>";
    AppendCdata(out, ad.Vast_icon_filename.String);
    out += "</HTMLResource>";
  }
  out += "<IconClicks><IconClickThrough>";
  AppendCdata(out, draft.trackingUrl + "&event=iconclick");
  out += " </IconClickThrough><IconClickTracking>";
  AppendCdata(out, draft.trackingUrl + "&event=icontrack");
  out += "</IconClickTracking></IconClicks><IconViewTracking>";
  AppendCdata(out, draft.trackingUrl + "&event=iconimpression");
  out += "</IconViewTracking></Icon></Icons>";
  return out;
}

// An element holding a CDATA section: on one line in the video form, on a line of its own in the audio form.
void AppendCdataElement(std::string& out, std::string_view tag, std::string_view end_tag, std::string_view value,
                        VastForm form) {
  // end_tag is passed whole, so each caller chooses its exact closing text.
  out += '<';
  out += tag;
  out += '>';
  if (form == VastForm::kAudio) {
    AppendCdataOnItsLine(out, value);
  } else {
    AppendCdata(out, value);
  }
  out += end_tag;
}

std::string VideoClicks(const VastDraft& draft, std::string_view clickurl) {
  // No click URL means no VideoClicks, even when third-party trackers are stored.
  if (clickurl.empty()) return {};
  const qvgetad::GetAd& ad = draft.ad;
  std::string out = "<VideoClicks>";
  AppendCdataElement(out, "ClickThrough", "</ClickThrough>", clickurl, draft.form);
  out += ' ';
  // ClickTracking and CustomClick follow ClickThrough only when their stored URLs are set.
  if (!ad.Vast_thirdparty_clicktracking.String.empty()) {
    AppendCdataElement(out, "ClickTracking", "</ClickTracking>", ad.Vast_thirdparty_clicktracking.String, draft.form);
  }
  if (!ad.Vast_thirdparty_clickcustom.String.empty()) {
    AppendCdataElement(out, "CustomClick", "</CustomClick >", ad.Vast_thirdparty_clickcustom.String, draft.form);
  }
  out += "</VideoClicks>";
  return out;
}

std::string Mezzanine(const VastDraft& draft) {
  const qvgetad::GetAd& ad = draft.ad;
  // Only flag 1 turns the element on; then Mezzanine_en picks the source: 1 is a transcoded file
  // under the ad server's asset path and needs Internal_file, 2 is the stored URL as it is, and
  // anything else writes nothing.
  if (ad.Is_mezzininefile != 1) return {};
  std::string url;
  if (ad.Mezzanine_en == 1 && !ad.Internal_file.empty()) {
    url = draft.setup.settings.ad_server + "/www/admin/assets/transcoded_video/" + ad.Internal_file;
  } else if (ad.Mezzanine_en == 2) {
    url = ad.Url_file;
  } else {
    return {};
  }
  std::string out = "<Mezzanine>";
  AppendCdata(out, url);
  out += "</Mezzanine>";
  return out;
}

// The closed-caption codes: "1" SubRip in English, "2" WebVTT in Traditional Chinese, "3" TTML in Simplified
// Chinese; any other code leaves its attribute empty.
std::string_view CaptionType(std::string_view code) {
  // Type and language are looked up from separate codes, so a caption can pair any type with any
  // language.
  return code == "1" ? "text/srt" : code == "2" ? "text/vtt" : code == "3" ? "application/ttml+xml" : "";
}
std::string_view CaptionLanguage(std::string_view code) {
  return code == "1" ? "en" : code == "2" ? "zh-TW" : code == "3" ? "zh-CH" : "";
}

void AppendCaption(std::string& out, std::string_view url, std::string_view type_code, std::string_view language_code,
                   VastForm form) {
  out += "<ClosedCaptionFile type='";
  out += CaptionType(type_code);
  out += "' language='";
  out += CaptionLanguage(language_code);
  out += "'>";
  if (form == VastForm::kAudio) {
    AppendCdataOnItsLine(out, url);
  } else {
    AppendCdata(out, url);
  }
  out += "</ClosedCaptionFile>";
}

std::string ClosedCaptions(const VastDraft& draft) {
  const qvgetad::GetAd& ad = draft.ad;
  // The first caption's URL gates the whole element; the second and third are added only when
  // their own URLs are set.
  if (ad.Vast_4_1_url.empty()) return {};
  std::string out = "<ClosedCaptionFiles>";
  AppendCaption(out, ad.Vast_4_1_url, ad.Vast_4_1_type_file, ad.Vast_4_1_language, draft.form);
  if (!ad.Vast_4_1_url_1.empty()) {
    AppendCaption(out, ad.Vast_4_1_url_1, ad.Vast_4_1_type_file_1, ad.Vast_4_1_language_1, draft.form);
  }
  if (!ad.Vast_4_1_url_2.empty()) {
    AppendCaption(out, ad.Vast_4_1_url_2, ad.Vast_4_1_type_file_2, ad.Vast_4_1_language_2, draft.form);
  }
  out += "</ClosedCaptionFiles>";
  return out;
}

// What the bid offers, in the form every VAST version reads: the price a CPM in US dollars as the element's
// value (the ad's own pricing model is how the advertiser pays, not what this bid offers). No price, no element.
std::string Pricing(const VastDraft& draft) {
  // An absent, infinite, NaN, zero or negative price writes nothing.
  if (!draft.price || !std::isfinite(*draft.price) || *draft.price <= 0) return {};
  // Audio quotes the attributes with single quotes, video with double quotes.
  const char quote = draft.form == VastForm::kAudio ? '\'' : '"';
  std::string out = "<Pricing model=";
  out += quote;
  out += "cpm";
  out += quote;
  out += " currency=";
  out += quote;
  out += "USD";
  out += quote;
  out += "><![CDATA[";
  // The shortest digits that read back as the bid's price, never in exponent form (a decimal in the schema).
  char digits[64];
  // Fixed format without a precision gives the shortest digits that read back as the same value,
  // e.g. 0.0001 as "0.0001" rather than "1e-04".
  auto written = std::to_chars(digits, digits + sizeof digits, *draft.price, std::chars_format::fixed);
  // A conversion that fails drops the whole element: a price of 1e100 needs more than 64
  // characters in fixed form, so it writes no Pricing.
  if (written.ec != std::errc()) return {};
  out.append(digits, written.ptr);
  out += "]]></Pricing>";
  return out;
}

}  // namespace

VastDraft::VastDraft(const qvgetad::GetAd& ad_, const Player& player_, const qvrequest::RequestDetails& details,
                     std::string_view resID_, std::string_view impid_, std::string_view cookieid_,
                     std::optional<double> price_, const VastSetup& setup_, VastForm form_)
    : ad(ad_),
      player(player_),
      req_details(details),
      resID(resID_),
      impid(impid_),
      cookieid(cookieid_),
      price(price_),
      setup(setup_),
      form(form_) {
  // E.g. fc_path F and ad id 42 give F?script=<plug-in>&bannerid=42&zoneid=0; the event builders
  // then append "&event=" and a name.
  trackingUrl = setup.settings.fc_path;
  trackingUrl += "?script=";
  // These are the same texts as kAudioPlugin and kVideoPlugin, chosen by form.
  trackingUrl += form == VastForm::kAudio ? "qorvvideoAds:qorvvastEvent" : "wqvideoAds:wqvastEvent";
  trackingUrl += "&bannerid=";
  qvmarkup::AppendDecimal(trackingUrl, ad.Ad_id);
  trackingUrl += "&zoneid=0";
}

void FillCommon(VastDraft& draft, VastLookups& lookups, const qvredis::RedisClient& redisClient) {
  const qvgetad::GetAd& ad = draft.ad;
  VastFragments& f = draft.fragments;
  // The decimal ad id fills the banner slot and also goes into the serving id digest.
  const std::string bannerid = Decimal(ad.Ad_id);
  f[S::kBannerId] = bannerid;
  f[S::kFcPath] = draft.setup.settings.fc_path;
  f[S::kAdTitle] = CdataContent(ad.Name);
  f[S::kDescription] = XmlText(ad.Name);
  // MD5 of the request's Host entry, a random token from the seams and the banner id, so drafts of
  // the same ad get different ids.
  f[S::kAdServingId] = qvmarkup::Md5Hex(draft.req_details.Text("Host") + draft.setup.seams.rand_token(5) + bannerid);

  // The advertiser is looked up by the ad's placement id, at the seams' current time.
  Cadv advertiser = lookups.Advertiser(ad.Placement_id, redisClient, draft.setup.seams.now());
  std::string& advertiser_element = f[S::kAdvertiser];
  advertiser_element = "<Advertiser id=\"";
  qvmarkup::AppendDecimal(advertiser_element, advertiser.Clientid);
  advertiser_element += "\">";
  AppendXmlText(advertiser_element, advertiser.Clientname);
  advertiser_element += "</Advertiser>";
  // Expires is written only when the advertiser's expiry parses and lies at least one whole second
  // after the UTC now; the zero time or a time already past leaves the slot unset.
  if (std::optional<int64_t> left = SecondsUntil(advertiser.Clientexp, draft.setup.seams.utc_now())) {
    f[S::kExpireTime] = "<Expires>" + Decimal(*left) + "</Expires>";
  }

  f[S::kIabCategory] = Categories(draft, lookups, redisClient);
  f[S::kAdVerifications] = Verifications(ad);
  f[S::kErrorCode] = ErrorCode(draft.setup.settings);
  f[S::kViewableImpression] = ViewableImpression(draft);
  f[S::kPricing] = Pricing(draft);
}

std::string SkipAttribute(const Player& player, const qvgetad::GetAd& ad) {
  auto offset = [](std::string_view time) {
    std::string out = "skipoffset=\"";
    AppendXmlText(out, time);
    out += '"';
    return out;
  };
  // skip 0 writes the ad's own skip duration when it stores one. skip 1 writes
  // SecondsToTime(skipafter) only when skipafter is set and either skipmin is 0 or the ad runs
  // longer than skipmin: with skipmin 15 and skipafter 5, a 30-second ad gets an offset and a
  // 10-second ad none. Any other value writes nothing.
  switch (player.skip) {
    case 0:
      return ad.Vast_video_skip_duration.String.empty() ? std::string() : offset(ad.Vast_video_skip_duration.String);
    case 1:
      if (player.skipafter == 0) return {};
      if (player.skipmin == 0 || ad.Vast_video_duration.Int64 > player.skipmin) {
        return offset(qvextrafunc::SecondsToTime(player.skipafter));
      }
      return {};
    default:
      return {};
  }
}

bool SkippableByOwnOffset(const Player& player, const qvgetad::GetAd& ad) {
  // True exactly in the case where SkipAttribute writes the ad's own stored offset.
  return player.skip == 0 && !ad.Vast_video_skip_duration.String.empty();
}

std::string ClickUrlFor(const VastDraft& draft, std::string_view landing) {
  // An empty landing URL gives no click URL, which in turn leaves VideoClicks out in FillLinear.
  if (landing.empty()) return {};
  return qvmarkup::ClickUrl(draft.setup.settings.bases, draft.setup.settings.notice_secret, draft.ad.Ad_id, landing,
                            draft.resID, draft.cookieid, draft.ad.Placement_id);
}

std::string ImpressionUrlFor(const VastDraft& draft) {
  return qvmarkup::ImpressionUrl(draft.setup.settings.bases, draft.ad.Ad_id, draft.ad.Placement_id, draft.resID);
}

std::string CookieSyncUrlFor(const VastDraft& draft) {
  std::string url = draft.setup.settings.bases.server;
  url += "/cookiesync?cookieid=";
  // The cookie id is query-escaped; the DSP id is the request details' dsp_id entry.
  qvmarkup::AppendQueryValue(url, draft.cookieid);
  url += "&dspid=";
  qvmarkup::AppendDecimal(url, draft.req_details.Int("dsp_id"));
  return url;
}

std::string BillingNoticeUrlFor(const VastDraft& draft) {
  return qvmarkup::ShortBillingNoticeUrl(draft.setup.settings.bases, draft.setup.settings.notice_secret, draft.resID,
                                         draft.impid, qvmarkup::kAuctionPriceBase64);
}

void FillLinear(VastDraft& draft) {
  const qvgetad::GetAd& ad = draft.ad;
  VastFragments& f = draft.fragments;
  // Built once and used twice: as CDATA content for the clickurl slot and unescaped inside
  // VideoClicks.
  const std::string clickurl = ClickUrlFor(draft, ad.Vast_video_clickthrough_url.String);
  f[S::kClickUrl] = CdataContent(clickurl);
  f[S::kVideoClicks] = VideoClicks(draft, clickurl);
  // The progress offset fragment stays unset when the ad stores none.
  if (!ad.Vast_video_skip_progress_duration.String.empty()) {
    f[S::kSkipProgressDuration] = "offset=\"" + XmlText(ad.Vast_video_skip_progress_duration.String) + "\"";
  }
  FillMediaFiles(draft);
  if (!ad.Interactive_mediafile.empty()) {
    f[S::kInteractiveMediaFile] = "<InteractiveCreativeFile>";
    AppendCdata(f[S::kInteractiveMediaFile], ad.Interactive_mediafile);
    f[S::kInteractiveMediaFile] += "</InteractiveCreativeFile>";
  }
  f[S::kMezzanineFile] = Mezzanine(draft);
  f[S::kClosedCaption] = ClosedCaptions(draft);
  f[S::kIcon] = Icon(draft);
  // The ad's duration in seconds, turned into a time text by SecondsToTime and then XML-escaped.
  f[S::kDuration] = XmlText(qvextrafunc::SecondsToTime(ad.Vast_video_duration.Int64));
}

}  // namespace qvvideoad
