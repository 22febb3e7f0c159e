/*
 * Builds the listener's server TLS context: protocol bounds and options first, then the PEM
 * certificate chain and key, checked to match each other, then the ALPN callback. Any load failure
 * returns nullptr with a message naming the file and the OpenSSL reason.
 */
#include "server/http/tls_context.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <cstring>

namespace server {
namespace {

std::string OpenSslError(const std::string& what) {
  std::string text = what;
  // Only the earliest queued error is reported; clearing the rest keeps them out of later
  // messages.
  unsigned long code = ERR_get_error();
  if (code != 0) {
    char buffer[256];
    ERR_error_string_n(code, buffer, sizeof buffer);
    text += ": ";
    text += buffer;
  }
  ERR_clear_error();
  return text;
}

// Any other name, including "1.2", an empty one or a misspelling, gives TLS 1.2.
int TlsVersion(const std::string& name) {
  if (name == "1.0") return TLS1_VERSION;
  if (name == "1.1") return TLS1_1_VERSION;
  if (name == "1.3") return TLS1_3_VERSION;
  return TLS1_2_VERSION;
}

// Picks "h2" when the client offers it, else "http/1.1"; a client that offers neither is served HTTP/1.1.
int SelectAlpn(SSL*, const unsigned char** out, unsigned char* outlen, const unsigned char* in, unsigned int inlen,
               void*) {
  static const unsigned char kH2[] = "h2";
  static const unsigned char kHttp11[] = "http/1.1";
  const unsigned char* http11 = nullptr;
  // The client's list is length-prefixed names; an entry that runs past the list ends the scan.
  // "h2" wins wherever it stands in the list, while "http/1.1" is only remembered.
  for (unsigned int i = 0; i < inlen;) {
    unsigned int len = in[i];
    const unsigned char* name = in + i + 1;
    if (i + 1 + len > inlen) break;
    if (len == 2 && memcmp(name, kH2, 2) == 0) {
      *out = name;
      *outlen = 2;
      return SSL_TLSEXT_ERR_OK;
    }
    if (len == 8 && memcmp(name, kHttp11, 8) == 0) http11 = name;
    i += 1 + len;
  }
  if (http11) {
    *out = http11;
    *outlen = 8;
    return SSL_TLSEXT_ERR_OK;
  }
  // NOACK lets the handshake go on with no protocol chosen.
  return SSL_TLSEXT_ERR_NOACK;
}

}  // namespace

std::unique_ptr<boost::asio::ssl::context> MakeTlsContext(const settings::ServerSettings& config, std::string& error) {
  auto context = std::make_unique<boost::asio::ssl::context>(boost::asio::ssl::context::tls_server);
  SSL_CTX* ctx = context->native_handle();
  int min_version = TlsVersion(config.tls_min_version);
  // OpenSSL 3 refuses TLS 1.0/1.1 at its default security level; lower it only when they are allowed.
  if (min_version < TLS1_2_VERSION) {
    SSL_CTX_set_security_level(ctx, 0);
    SSL_CTX_set_cipher_list(ctx, "DEFAULT:@SECLEVEL=0");
  }
  SSL_CTX_set_min_proto_version(ctx, min_version);
  SSL_CTX_set_max_proto_version(ctx, TLS1_3_VERSION);
  SSL_CTX_set_options(ctx, SSL_OP_CIPHER_SERVER_PREFERENCE | SSL_OP_NO_COMPRESSION | SSL_OP_NO_RENEGOTIATION);
  // Frees a connection's read and write buffers while it is idle.
  SSL_CTX_set_mode(ctx, SSL_MODE_RELEASE_BUFFERS);

  // Cleared first so that OpenSslError reports an error from these loads, not one left by earlier
  // calls.
  ERR_clear_error();
  if (SSL_CTX_use_certificate_chain_file(ctx, config.cert_file.c_str()) != 1) {
    error = OpenSslError("cannot load certificate " + config.cert_file) + ": check QV_CERT_FILE";
    return nullptr;
  }
  if (SSL_CTX_use_PrivateKey_file(ctx, config.key_file.c_str(), SSL_FILETYPE_PEM) != 1) {
    error = OpenSslError("cannot load key " + config.key_file) + ": check QV_KEY_FILE";
    return nullptr;
  }
  if (SSL_CTX_check_private_key(ctx) != 1) {
    error = OpenSslError("key " + config.key_file + " does not match certificate " + config.cert_file) +
            ": check QV_CERT_FILE and QV_KEY_FILE";
    return nullptr;
  }
  SSL_CTX_set_alpn_select_cb(ctx, SelectAlpn, nullptr);
  return context;
}

}  // namespace server
