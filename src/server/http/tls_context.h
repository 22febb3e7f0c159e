// TLS settings of the listener: certificate and key from PEM files, a configurable lowest protocol version,
// the server's cipher order preferred, and ALPN choosing "h2" over "http/1.1".
#pragma once

#include <boost/asio/ssl/context.hpp>
#include <memory>
#include <string>

#include "settings/settings.h"

namespace server {

// Returns nullptr and fills `error` when the certificate or key cannot be read or do not match.
std::unique_ptr<boost::asio::ssl::context> MakeTlsContext(const settings::ServerSettings& config, std::string& error);

}  // namespace server
