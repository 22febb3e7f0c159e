// The fragments that the video and the audio builder make alike from the ad, the request and the lookups, and
// the few places where the audio document writes them differently (VastForm).
//
// Each fragment is complete for its slot (vast_layout.h): values from the database or the request are already
// inside CDATA or escaped (vast_text.h), and the query values of the bidder's own URLs are percent-encoded.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "qvgetad/getad.h"
#include "qvredis/redis_client.h"
#include "qvrequest/request_details.h"
#include "qvvideoad/player.h"
#include "qvvideoad/vast_layout.h"
#include "qvvideoad/vast_setup.h"

namespace qvvideoad {

enum class VastForm { kVideo, kAudio };

// One document in the making: the ad, the request's values and the fragments made so far.
struct VastDraft {
  const qvgetad::GetAd& ad;
  const Player& player;
  const qvrequest::RequestDetails& req_details;
  std::string_view resID;
  std::string_view impid;  // the impression (2.5) or item (3.0) the document bids on
  std::string_view cookieid;
  std::optional<double> price;  // what the bid offers, a CPM in US dollars; none: no Pricing element
  const VastSetup& setup;
  VastForm form;
  std::string trackingUrl;  // fc_path "?script=" plug-in "&bannerid=" id "&zoneid=0"
  VastFragments fragments;

  VastDraft(const qvgetad::GetAd& ad_, const Player& player_, const qvrequest::RequestDetails& details,
            std::string_view resID_, std::string_view impid_, std::string_view cookieid_, std::optional<double> price_,
            const VastSetup& setup_, VastForm form_);
};

// The fragments of every document: ids, title, description, ad serving id, advertiser, expiry, categories,
// verifications, error, viewable impression and pricing. Makes the two lookups.
void FillCommon(VastDraft& draft, VastLookups& lookups, const qvredis::RedisClient& redisClient);

// The fragments of a linear creative: click URL and clicks, skip offset, progress offset, media files,
// interactive file, mezzanine, closed captions, icon and duration.
void FillLinear(VastDraft& draft);

// The skip offset attribute for the request's skip values and the ad ("skipoffset=\"00:00:05\"" or empty).
std::string SkipAttribute(const Player& player, const qvgetad::GetAd& ad);

// Whether the ad skips by its own offset: the request's skip flag is 0 and the ad has a skip duration.
bool SkippableByOwnOffset(const Player& player, const qvgetad::GetAd& ad);

// Our click URL for `landing` (empty when `landing` is empty).
std::string ClickUrlFor(const VastDraft& draft, std::string_view landing);

// URLs of the impression elements.
std::string ImpressionUrlFor(const VastDraft& draft);
std::string CookieSyncUrlFor(const VastDraft& draft);
std::string BillingNoticeUrlFor(const VastDraft& draft);

}  // namespace qvvideoad
