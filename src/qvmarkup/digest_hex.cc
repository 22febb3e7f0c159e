#include "qvmarkup/digest_hex.h"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cstddef>
#include <memory>
#include <vector>

namespace qvmarkup {
namespace {

struct FreeMac {
  void operator()(EVP_MAC* mac) const { EVP_MAC_free(mac); }
};
struct FreeMacContext {
  void operator()(EVP_MAC_CTX* context) const { EVP_MAC_CTX_free(context); }
};
struct FreeDigest {
  void operator()(EVP_MD* digest) const { EVP_MD_free(digest); }
};
struct FreeDigestContext {
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
using MacContext = std::unique_ptr<EVP_MAC_CTX, FreeMacContext>;
using DigestContext = std::unique_ptr<EVP_MD_CTX, FreeDigestContext>;

// The algorithms, fetched from the providers once: a fetch looks them up by name under OpenSSL's locks.
EVP_MAC* Hmac() {
  static const std::unique_ptr<EVP_MAC, FreeMac> hmac(EVP_MAC_fetch(nullptr, OSSL_MAC_NAME_HMAC, nullptr));
  return hmac.get();
}

EVP_MD* Md5() {
  static const std::unique_ptr<EVP_MD, FreeDigest> md5(EVP_MD_fetch(nullptr, OSSL_DIGEST_NAME_MD5, nullptr));
  return md5.get();
}

std::string Hex(const unsigned char* bytes, size_t length) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex(length * 2, '0');
  for (size_t i = 0; i < length; ++i) {
    hex[2 * i] = kHex[bytes[i] >> 4];
    hex[2 * i + 1] = kHex[bytes[i] & 0xf];
  }
  return hex;
}

// One HMAC-SHA256 context per key a thread has signed with. The bidder signs with one key; a thread that uses
// more (tests) keeps the most recent few, so alternating keys never mixes their states up.
class KeyedHmacs {
 public:
  KeyedHmacs() = default;
  KeyedHmacs(const KeyedHmacs&) = delete;
  KeyedHmacs& operator=(const KeyedHmacs&) = delete;
  ~KeyedHmacs() {
    for (Keyed& keyed : keyed_) Forget(keyed);
  }

  // A context keyed with `key`, ready for its message; null when OpenSSL fails.
  EVP_MAC_CTX* For(std::string_view key) {
    auto found = std::find_if(keyed_.begin(), keyed_.end(), [&](const Keyed& k) { return k.key == key; });
    if (found != keyed_.end()) {
      // Back to the state right after the key was set: no key schedule and no algorithm lookup again.
      return EVP_MAC_init(found->context.get(), nullptr, 0, nullptr) == 1 ? found->context.get() : nullptr;
    }
    MacContext context(Hmac() ? EVP_MAC_CTX_new(Hmac()) : nullptr);
    if (!context) return nullptr;
    char digest_name[] = OSSL_DIGEST_NAME_SHA2_256;
    const OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest_name, 0),
                                 OSSL_PARAM_construct_end()};
    // An empty key is still a key; OpenSSL wants a valid pointer for it.
    static const unsigned char kNoKey = 0;
    const auto* key_bytes = key.empty() ? &kNoKey : reinterpret_cast<const unsigned char*>(key.data());
    if (EVP_MAC_init(context.get(), key_bytes, key.size(), params) != 1) return nullptr;
    if (keyed_.size() == kKeysKept) {
      Forget(keyed_.front());
      keyed_.erase(keyed_.begin());
    }
    keyed_.push_back(Keyed{std::string(key), std::move(context)});
    return keyed_.back().context.get();
  }

 private:
  static constexpr size_t kKeysKept = 4;

  struct Keyed {
    std::string key;
    MacContext context;
  };

  // The copy of a secret is wiped before its memory goes back.
  static void Forget(Keyed& keyed) { OPENSSL_cleanse(keyed.key.data(), keyed.key.size()); }

  std::vector<Keyed> keyed_;  // oldest first
};

}  // namespace

std::string HmacSha256Hex(std::string_view key, std::string_view text) {
  thread_local KeyedHmacs hmacs;
  EVP_MAC_CTX* context = hmacs.For(key);
  unsigned char mac[EVP_MAX_MD_SIZE];
  size_t length = 0;
  if (context == nullptr ||
      EVP_MAC_update(context, reinterpret_cast<const unsigned char*>(text.data()), text.size()) != 1 ||
      EVP_MAC_final(context, mac, &length, sizeof mac) != 1) {
    return std::string();
  }
  return Hex(mac, length);
}

std::string Md5Hex(std::string_view text) {
  thread_local DigestContext context(EVP_MD_CTX_new());
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (!context || Md5() == nullptr || EVP_DigestInit_ex2(context.get(), Md5(), nullptr) != 1 ||
      EVP_DigestUpdate(context.get(), text.data(), text.size()) != 1 ||
      EVP_DigestFinal_ex(context.get(), digest, &length) != 1) {
    return std::string();
  }
  return Hex(digest, length);
}

}  // namespace qvmarkup
