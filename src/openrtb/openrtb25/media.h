// The media objects of an impression: banner (also a companion ad), its formats, video and audio.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "json/fields.h"
#include "json/list.h"
#include "json/raw_json.h"
#include "openrtb/openrtb25/errors.h"

namespace openrtb25 {

// Only width and height of the standard's format object.
struct Format {
  int64_t W = 0;
  int64_t H = 0;
  qvjson::RawJson Ext;

  QV_RECORD_FIELDS(Format, QV_FIELD(W, "w"), QV_FIELD(H, "h"), QV_FIELD(Ext, "ext"))
};

// Used both as an impression's banner and, through the CompanionAd lists of Video and Audio, as a
// companion ad, so a field added here appears in all three places.
struct Banner {
  int64_t W = 0;
  int64_t H = 0;
  // Alternative sizes beside W and H. Banner has no check of its own: Impression::Validate counts
  // a banner but never looks inside it.
  qvjson::List<openrtb25::Format> Format;
  int64_t WMax = 0;
  int64_t HMax = 0;
  int64_t WMin = 0;
  int64_t HMin = 0;
  std::string ID;
  qvjson::List<int64_t> BType;
  qvjson::List<int64_t> BAttr;
  int64_t Pos = 0;
  qvjson::List<std::string> Mimes;
  int64_t TopFrame = 0;
  qvjson::List<int64_t> ExpDir;
  qvjson::List<int64_t> Api;
  qvjson::RawJson Ext;

  QV_RECORD_FIELDS(Banner,
                   QV_FIELD(W, "w"),
                   QV_FIELD(H, "h"),
                   QV_FIELD(Format, "format"),
                   QV_FIELD(WMax, "wmax"),
                   QV_FIELD(HMax, "hmax"),
                   QV_FIELD(WMin, "wmin"),
                   QV_FIELD(HMin, "hmin"),
                   QV_FIELD(ID, "id"),
                   QV_FIELD(BType, "btype"),
                   QV_FIELD(BAttr, "battr"),
                   QV_FIELD(Pos, "pos"),
                   QV_FIELD(Mimes, "mimes"),
                   QV_FIELD(TopFrame, "topframe"),
                   QV_FIELD(ExpDir, "expdir"),
                   QV_FIELD(Api, "api"),
                   QV_FIELD(Ext, "ext"))
};

// Sequence and Linearity default to 1: an absent (0) value becomes 1 after decoding and is written as 1.
struct Video {
  // Must hold at least one entry. Video::Validate fails with ErrInvalidVideoNoMimes before it
  // looks at protocols.
  qvjson::List<std::string> Mimes;
  int64_t MinDuration = 0;
  int64_t MaxDuration = 0;
  // This list and the single Protocol below are alternatives for Validate: a non-zero Protocol or
  // a non-empty list is enough on its own.
  qvjson::List<int64_t> Protocols;
  int64_t Protocol = 0;
  int64_t W = 0;
  int64_t H = 0;
  int64_t StartDelay = 0;
  // Because of ZeroAs{1}, code that reads this after decoding sees 1 when the key was missing, so
  // 0 cannot be used to detect absence.
  int64_t Linearity = 0;
  int64_t Skip = 0;
  int64_t SkipMin = 0;
  int64_t SkipAfter = 0;
  int64_t Sequence = 0;
  qvjson::List<int64_t> BAttr;
  int64_t MaxExtended = 0;
  int64_t MinBitrate = 0;
  int64_t MaxBitrate = 0;
  // Optional like the inventory's privacy policy: GetBoxingAllowed reads absence as 1, while a
  // sent 0 stays 0.
  std::optional<int64_t> BoxingAllowed;
  qvjson::List<int64_t> PlaybackMethod;
  qvjson::List<int64_t> Delivery;
  int64_t Pos = 0;
  // Each companion is a full Banner record, with all of a banner's keys.
  qvjson::List<Banner> CompanionAd;
  qvjson::List<int64_t> Api;
  qvjson::List<int64_t> CompanionType;
  int64_t Placement = 0;
  qvjson::RawJson Ext;

  // "boxingallowed", 1 when absent.
  int64_t GetBoxingAllowed() const { return BoxingAllowed.value_or(1); }
  // No mimes: ErrInvalidVideoNoMimes; neither "protocol" nor "protocols": ErrInvalidVideoNoProtocols.
  const Error* Validate() const;

  // Only Linearity and Sequence carry ZeroAs. Every other integer stays 0 when its key is missing.
  QV_RECORD_FIELDS(Video,
                   QV_FIELD(Mimes, "mimes"),
                   QV_FIELD(MinDuration, "minduration"),
                   QV_FIELD(MaxDuration, "maxduration"),
                   QV_FIELD(Protocols, "protocols"),
                   QV_FIELD(Protocol, "protocol"),
                   QV_FIELD(W, "w"),
                   QV_FIELD(H, "h"),
                   QV_FIELD(StartDelay, "startdelay"),
                   QV_FIELD(Linearity, "linearity", qvjson::ZeroAs{1}),
                   QV_FIELD(Skip, "skip"),
                   QV_FIELD(SkipMin, "skipmin"),
                   QV_FIELD(SkipAfter, "skipafter"),
                   QV_FIELD(Sequence, "sequence", qvjson::ZeroAs{1}),
                   QV_FIELD(BAttr, "battr"),
                   QV_FIELD(MaxExtended, "maxextended"),
                   QV_FIELD(MinBitrate, "minbitrate"),
                   QV_FIELD(MaxBitrate, "maxbitrate"),
                   QV_FIELD(BoxingAllowed, "boxingallowed"),
                   QV_FIELD(PlaybackMethod, "playbackmethod"),
                   QV_FIELD(Delivery, "delivery"),
                   QV_FIELD(Pos, "pos"),
                   QV_FIELD(CompanionAd, "companionad"),
                   QV_FIELD(Api, "api"),
                   QV_FIELD(CompanionType, "companiontype"),
                   QV_FIELD(Placement, "placement"),
                   QV_FIELD(Ext, "ext"))
};

// Sequence defaults to 1 as in Video.
struct Audio {
  // Required by Audio::Validate. Unlike Video's, this key is marked kAlways.
  qvjson::List<std::string> Mimes;
  int64_t MinDuration = 0;
  int64_t MaxDuration = 0;
  // There is no single "protocol" member here, and Audio::Validate does not require protocols.
  qvjson::List<int64_t> Protocols;
  int64_t StartDelay = 0;
  int64_t Sequence = 0;
  qvjson::List<int64_t> BAttr;
  int64_t MaxExtended = 0;
  int64_t MinBitrate = 0;
  int64_t MaxBitrate = 0;
  qvjson::List<int64_t> Delivery;
  qvjson::List<Banner> CompanionAd;
  // Spelled API here and Api in Video and Banner; the JSON key is "api" in all three.
  qvjson::List<int64_t> API;
  qvjson::List<int64_t> CompanionType;
  // Held under the short key "maxseq".
  int64_t MaxSequence = 0;
  int64_t Feed = 0;
  int64_t Stitched = 0;
  int64_t NVol = 0;
  qvjson::RawJson Ext;

  // No mimes: ErrInvalidAudioNoMimes.
  const Error* Validate() const;

  // Impression::Validate does not call Audio::Validate, so an audio object without mimes passes
  // the impression check.
  QV_RECORD_FIELDS(Audio,
                   QV_FIELD(Mimes, "mimes", qvjson::kAlways),
                   QV_FIELD(MinDuration, "minduration"),
                   QV_FIELD(MaxDuration, "maxduration"),
                   QV_FIELD(Protocols, "protocols"),
                   QV_FIELD(StartDelay, "startdelay"),
                   QV_FIELD(Sequence, "sequence", qvjson::ZeroAs{1}),
                   QV_FIELD(BAttr, "battr"),
                   QV_FIELD(MaxExtended, "maxextended"),
                   QV_FIELD(MinBitrate, "minbitrate"),
                   QV_FIELD(MaxBitrate, "maxbitrate"),
                   QV_FIELD(Delivery, "delivery"),
                   QV_FIELD(CompanionAd, "companionad"),
                   QV_FIELD(API, "api"),
                   QV_FIELD(CompanionType, "companiontype"),
                   QV_FIELD(MaxSequence, "maxseq"),
                   QV_FIELD(Feed, "feed"),
                   QV_FIELD(Stitched, "stitched"),
                   QV_FIELD(NVol, "nvol"),
                   QV_FIELD(Ext, "ext"))
};

}  // namespace openrtb25
