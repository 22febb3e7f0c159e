#include "qvmarkup/notice_urls.h"

#include "qvmarkup/digest_hex.h"
#include "qvmarkup/escape.h"

namespace qvmarkup {
namespace {

// The macro names of one OpenRTB version, in the order their query keys are written.
struct NoticeMacros {
  std::string_view auction_id, bid_id, price, item_id, seat_id, ad_id, currency, loss;
};

constexpr NoticeMacros kMacros25{"${AUCTION_ID}",      "${AUCTION_BID_ID}", "${AUCTION_PRICE}",    "${AUCTION_IMP_ID}",
                                 "${AUCTION_SEAT_ID}", "${AUCTION_AD_ID}",  "${AUCTION_CURRENCY}", "${AUCTION_LOSS}"};
constexpr NoticeMacros kMacros3{"${OPENRTB_ID}",       "${OPENRTB_BID_ID}",  "${OPENRTB_PRICE}",
                                "${OPENRTB_ITEM_ID}",  "${OPENRTB_SEAT_ID}", "${OPENRTB_MEDIA_ID}",
                                "${OPENRTB_CURRENCY}", "${OPENRTB_LOSS}"};

constexpr size_t kSignatureDigits = 64;

enum class Notice { kWin, kBilling, kLoss };

void AppendSignature(std::string& url, std::string_view signature) {
  url.append("&").append(kNoticeSignatureKey).append("=").append(signature);
}

std::string NoticeUrl(const UrlBases& bases, Notice notice, const NoticeMacros& m, std::string_view signature) {
  std::string url;
  url.reserve(bases.server.size() + 200 + kSignatureDigits);
  url.append(bases.server);
  url.append(notice == Notice::kWin ? "/win_notice" : notice == Notice::kBilling ? "/billing_notice" : "/loss_notice");
  url.append("?auctionId=").append(m.auction_id);
  url.append("&bidid=").append(m.bid_id);
  url.append("&price=").append(m.price);
  url.append("&impid=").append(m.item_id);
  url.append("&seatid=").append(m.seat_id);
  url.append("&adid=").append(m.ad_id);
  url.append("&cur=").append(m.currency);
  if (notice == Notice::kLoss) url.append("&lossid=").append(m.loss);
  // A win notice changes nothing at the endpoint, so it needs no signature.
  if (notice != Notice::kWin) AppendSignature(url, signature);
  return url;
}

NoticeUrls MakeNoticeUrlsFor(const UrlBases& bases, const NoticeMacros& macros, std::string_view notice_secret,
                             std::string_view bid_id) {
  std::string signature = NoticeSignature(notice_secret, bid_id);
  return NoticeUrls{
      .win = NoticeUrl(bases, Notice::kWin, macros, signature),
      .billing = NoticeUrl(bases, Notice::kBilling, macros, signature),
      .loss = NoticeUrl(bases, Notice::kLoss, macros, signature),
  };
}

}  // namespace

std::string NoticeSignature(std::string_view notice_secret, std::string_view bid_id) {
  // Empty only when OpenSSL fails (out of memory); the endpoint then finds no match.
  return HmacSha256Hex(notice_secret, bid_id);
}

NoticeUrls MakeNoticeUrls25(const UrlBases& bases, std::string_view notice_secret, std::string_view bid_id) {
  return MakeNoticeUrlsFor(bases, kMacros25, notice_secret, bid_id);
}

NoticeUrls MakeNoticeUrls(const UrlBases& bases, std::string_view notice_secret, std::string_view bid_id) {
  return MakeNoticeUrlsFor(bases, kMacros3, notice_secret, bid_id);
}

std::string ShortBillingNoticeUrl25(const UrlBases& bases, std::string_view notice_secret, std::string_view bid_id) {
  std::string url;
  url.reserve(bases.server.size() + 90 + bid_id.size() * 3 + kSignatureDigits);
  url.append(bases.server).append("/billing_notice?auctionId=").append(kMacros25.auction_id).append("&bidid=");
  AppendQueryValue(url, bid_id);
  url.append("&price=").append(kMacros25.price);
  AppendSignature(url, NoticeSignature(notice_secret, bid_id));
  return url;
}

}  // namespace qvmarkup
