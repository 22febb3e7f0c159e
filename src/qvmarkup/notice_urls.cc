/*
 * Builds the signed notice URLs of a bid and checks the signatures the notice endpoints receive.
 * MakeNoticeUrlsFor takes one version's macro table and writes the win, billing and loss URLs from
 * it, all sharing one HMAC of the bid id. ShortBillingNoticeUrl writes the bid and impression ids
 * out in full and signs both of them together. NoticeSignatureHolds accepts either signature form,
 * so one endpoint can serve both kinds of URL.
 */
#include "qvmarkup/notice_urls.h"

#include <openssl/crypto.h>

#include <string>

#include "qvmarkup/digest_hex.h"
#include "qvmarkup/escape.h"

namespace qvmarkup {
namespace {

// The macro names of one OpenRTB version, in the order their query keys are written.
struct NoticeMacros {
  // The field order is the order in which NoticeUrl writes the query keys, and both tables below
  // list their macros in that same order.
  std::string_view auction_id, bid_id, price, item_id, seat_id, ad_id, currency, loss;
};

constexpr NoticeMacros kMacros25{"${AUCTION_ID}",      "${AUCTION_BID_ID}", "${AUCTION_PRICE}",    "${AUCTION_IMP_ID}",
                                 "${AUCTION_SEAT_ID}", "${AUCTION_AD_ID}",  "${AUCTION_CURRENCY}", "${AUCTION_LOSS}"};
constexpr NoticeMacros kMacros3{"${OPENRTB_ID}",       "${OPENRTB_BID_ID}",  "${OPENRTB_PRICE}",
                                "${OPENRTB_ITEM_ID}",  "${OPENRTB_SEAT_ID}", "${OPENRTB_MEDIA_ID}",
                                "${OPENRTB_CURRENCY}", "${OPENRTB_LOSS}"};

// This is the length of the hex HMAC-SHA256 text and is used only to size reservations.
constexpr size_t kSignatureDigits = 64;

enum class Notice { kWin, kBilling, kLoss };

void AppendSignature(std::string& url, std::string_view signature) {
  url.append("&").append(kNoticeSignatureKey).append("=").append(signature);
}

std::string NoticeUrl(const UrlBases& bases, Notice notice, const NoticeMacros& m, std::string_view signature) {
  std::string url;
  // 200 covers the path and the fixed query text with its macros; a reservation that falls short
  // costs only a reallocation.
  url.reserve(bases.server.size() + 200 + kSignatureDigits);
  url.append(bases.server);
  // The loss path is the fallback of the nested choice, so any notice that is neither win nor
  // billing is treated as loss.
  url.append(notice == Notice::kWin ? "/win_notice" : notice == Notice::kBilling ? "/billing_notice" : "/loss_notice");
  url.append("?auctionId=").append(m.auction_id);
  url.append("&bidid=").append(m.bid_id);
  url.append("&price=").append(m.price);
  url.append("&impid=").append(m.item_id);
  url.append("&seatid=").append(m.seat_id);
  url.append("&adid=").append(m.ad_id);
  url.append("&cur=").append(m.currency);
  // Only the loss URL carries the loss-reason macro, and it goes before the signature.
  if (notice == Notice::kLoss) url.append("&lossid=").append(m.loss);
  // A win notice changes nothing at the endpoint, so it needs no signature.
  if (notice != Notice::kWin) AppendSignature(url, signature);
  return url;
}

NoticeUrls MakeNoticeUrlsFor(const UrlBases& bases, const NoticeMacros& macros, std::string_view notice_secret,
                             std::string_view bid_id) {
  // The signature is computed once and shared by the billing and loss URLs; the win URL does not
  // use it.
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

std::string ImpressionNoticeSignature(std::string_view notice_secret, std::string_view bid_id, std::string_view impid) {
  std::string signed_text;
  signed_text.reserve(bid_id.size() + 1 + impid.size());
  // The NUL keeps pairs apart. Without it, bid "ab" with impression "c" and bid "a" with
  // impression "bc" would sign the same text "abc".
  signed_text.append(bid_id).push_back('\0');
  signed_text.append(impid);
  return HmacSha256Hex(notice_secret, signed_text);
}

bool NoticeSignatureHolds(std::string_view notice_secret, std::string_view bid_id, std::string_view impid,
                          std::string_view given) {
  // An empty expected value is rejected, so a failed HMAC never matches an empty given value. The
  // lengths are checked first because CRYPTO_memcmp compares equal-sized buffers, taking time that
  // does not depend on their content.
  auto same = [given](const std::string& expected) {
    return !expected.empty() && given.size() == expected.size() &&
           CRYPTO_memcmp(given.data(), expected.data(), given.size()) == 0;
  };
  // The bid-only signature is tried first; the impression signature is computed only when that
  // fails, and either match accepts.
  return same(NoticeSignature(notice_secret, bid_id)) || same(ImpressionNoticeSignature(notice_secret, bid_id, impid));
}

std::string ShortBillingNoticeUrl(const UrlBases& bases, std::string_view notice_secret, std::string_view bid_id,
                                  std::string_view impid, std::string_view price_macro) {
  std::string url;
  // The ids are percent-encoded, so each of their bytes may take three characters.
  url.reserve(bases.server.size() + 90 + (bid_id.size() + impid.size()) * 3 + kSignatureDigits);
  // The auction id stays a 2.5 macro, while the bid and impression ids are written out.
  url.append(bases.server).append("/billing_notice?auctionId=").append(kMacros25.auction_id).append("&bidid=");
  AppendQueryValue(url, bid_id);
  url.append("&price=").append(price_macro);
  url.append("&impid=");
  AppendQueryValue(url, impid);
  // The signature covers the raw ids, not their encoded forms in the query.
  AppendSignature(url, ImpressionNoticeSignature(notice_secret, bid_id, impid));
  return url;
}

}  // namespace qvmarkup
