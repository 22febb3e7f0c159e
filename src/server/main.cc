// The bidder process: options, log, settings, stores, then HTTPS on the configured port until killed.
#include <cstdio>
#include <iostream>

#include "qvlogger/log.h"
#include "server/command_line.h"
#include "server/https_server.h"
#include "server/routes.h"
#include "server/tls_context.h"
#include "settings/settings.h"

int main(int argc, char** argv) {
  if (auto status = server::ParseCommandLine(argc, argv, std::cerr)) return *status;

  std::string error;
  if (!qvlogger::Open(qvlogger::LogFilePath(), error)) {
    std::cerr << error << "\n";
    return 2;
  }

  settings::Settings config;
  if (!settings::LoadFromEnvironment(config, error)) {
    std::cerr << error << "\n";
    return 2;
  }

  auto tls = server::MakeTlsContext(config.server, error);
  if (!tls) {
    std::cerr << error << "\n";
    return 2;
  }
  server::Router router = server::BuildRouter(config);
  server::HttpsServer https(config.server, router, *tls);
  if (!https.Bind(error)) {
    std::cerr << error << "\n";
    return 2;
  }

  // Written only once the certificate is loaded and the port is bound, so it never announces a server that
  // cannot serve.
  const std::string started = "Server started at https://" + config.server.public_host + ":8080";
  QV_LOG(started);
  std::cerr << qvlogger::Timestamp() << " " << started << std::endl;

  https.Run();
  return 2;
}
