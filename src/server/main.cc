// The bidder process: options, log, settings, stores, then HTTPS on the configured port until SIGTERM or SIGINT.
// The orderly stop: no new connections, the requests in progress finish and their answers are written, then the
// queued response records are inserted, the stores' prober stops and the log lines are written, and the process
// exits with status 0. SIGHUP opens the log file anew (log rotation) and the bidder goes on serving.
#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <thread>

#include "handoff/thread_name.h"
#include "qvad/background.h"
#include "qvad/pipeline25.h"
#include "qvad/pipeline3.h"
#include "qvdb/qvdb.h"
#include "qvextrafunc/store_prober.h"
#include "qvlogger/log.h"
#include "qvmarkup/own_urls.h"
#include "qvmongo/qvmongo.h"
#include "qvredis/redis_client.h"
#include "server/command_line.h"
#include "server/http/https_server.h"
#include "server/http/tls_context.h"
#include "server/jobs/cron.h"
#include "server/large_blocks.h"
#include "server/routes.h"
#include "server/store_checks.h"
#include "server/thread_cache.h"
#include "server/wiring.h"
#include "settings/settings.h"

namespace {

// A start-up failure that ends the process: on standard error and, once it is open, in the log.
int FailStart(const std::string& error) {
  QV_LOG(error);
  std::cerr << error << "\n";
  return 2;
}

// A moved log file is replaced by a new one under the same name; a failure leaves the lines going to the old one.
void ReopenLog() {
  std::string error;
  if (qvlogger::Reopen(error)) {
    QV_LOG("Log file reopened on SIGHUP");
    return;
  }
  const std::string line = "Log file not reopened on SIGHUP: " + error;
  QV_LOG(line);
  qvlogger::PrintErrorLine(line);
}

// Serves until SIGTERM or SIGINT arrives (then 0) or serving fails (2); `handled_signals` also holds SIGHUP.
int Serve(const settings::Settings& config, const qvredis::RedisClient& cache, const sigset_t& handled_signals) {
  std::string error;
  const server::Wiring wiring(config, cache);
  // Declared after the parts its queued work uses and before the server whose requests queue it: on the way out
  // the server stops first, then the executor runs what is queued, and only then do the parts go.
  qvad::BackgroundExecutor background(std::max(2u, std::thread::hardware_concurrency()),
                                      config.server.background_queue);
  server::BidEndpoint bids;
  bids.config = &config.server;
  bids.background = &background;
  bids.pipeline25 = [&wiring](openrtb25::BidRequest& request, qvrequest::RequestDetails& details,
                              qvad::AfterAnswer& after) {
    return qvad::Dsp_adprocessing25(request, details, wiring.parts(), after);
  };
  bids.pipeline3 = [&wiring](openrtb3::Request& request, qvrequest::RequestDetails& details, qvad::AfterAnswer& after) {
    return qvad::Dsp_adprocessing(request, details, wiring.parts(), after);
  };
  bids.parts = &wiring.parts();

  auto tls = server::MakeTlsContext(config.server, error);
  if (!tls) return FailStart(error);
  const server::TrackingEndpoints tracking = server::LiveTrackingEndpoints(config.server);
  server::Router router = server::BuildRouter(config, &bids, &tracking);
  server::HttpsServer https(config.server, router, *tls);
  if (!https.Bind(error)) return FailStart(error);

  // The roll-up jobs run beside the server for the life of the process.
  std::thread(jobs::executeCronJob).detach();

  // Written only once the certificate is loaded and the port is bound, so it never announces a server that
  // cannot serve.
  const std::string started =
      "Server started at " + qvmarkup::UrlBases::ForHost(config.server.public_host, config.server.public_port).server;
  QV_LOG(started);
  qvlogger::PrintErrorLine(started);

  std::atomic<bool> signalled{false}, served{false};
  std::thread signals([&] {
    handoff::NameThisThread("qv-signals");
    for (;;) {
      int signal = 0;
      sigwait(&handled_signals, &signal);
      if (served) return;  // woken by the way out below
      if (signal == SIGHUP) {
        ReopenLog();
        continue;
      }
      signalled = true;
      https.Drain(config.server.shutdown_grace);
      return;
    }
  });
  https.Run();
  served = true;
  if (!signalled) pthread_kill(signals.native_handle(), SIGTERM);
  signals.join();
  return signalled ? 0 : 2;
}

}  // namespace

int main(int argc, char** argv) {
  server::StartWithThreadCache(argv, qvmongo::ReleaseDriverBeforeRestart);  // first: may start the program again
  server::KeepLargeBlocksInTheHeap();
  // A peer that closes a socket while we write (a restarted Redis, a client gone mid-answer) must cost that one
  // write an error, not end the process.
  std::signal(SIGPIPE, SIG_IGN);
  // SIGTERM and SIGINT start the orderly stop; SIGHUP (log rotation, a closed terminal) reopens the log. They are
  // blocked here, before any thread starts, so every thread inherits the block and only the one that waits for
  // them (Serve) takes them; one that comes before it waits is kept until then.
  sigset_t handled_signals;
  sigemptyset(&handled_signals);
  sigaddset(&handled_signals, SIGTERM);
  sigaddset(&handled_signals, SIGINT);
  sigaddset(&handled_signals, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &handled_signals, nullptr);
  if (auto status = server::ParseCommandLine(argc, argv, std::cerr, settings::DescribeDefaults())) return *status;

  std::string error;
  if (!qvlogger::Open(qvlogger::LogFilePath(), error)) {
    std::cerr << error << ": check QV_WORKSPACE (its folder \"log\" must exist and be writable)\n";
    return 2;
  }
  qvlogger::StartBatching();

  settings::Settings config;
  if (!settings::LoadFromEnvironment(config, error) || !settings::CheckRequiredForServing(config, error)) {
    return FailStart(error);
  }

  // The stores: pools are made here; Redis answers a PING or the failure is logged, and then each store that
  // cannot be used is named, with the settings to check.
  qvdb::Initialize(config.mysql);
  qvmongo::Initialize(config.mongo);
  qvmongo::StartRecordWriters({.max_batch = config.mongo.batch_max,
                               .max_delay = config.mongo.batch_delay,
                               .max_pending = config.server.background_queue,
                               .max_held = config.mongo.held_max});
  qvredis::Error redis_ping;
  const qvredis::RedisClient& cache = qvredis::Initialize(config.redis, &redis_ping);
  server::ReportStoreProblems(config, redis_ping);

  const int status = Serve(config, cache, handled_signals);
  // Every answer written has its work queued by now: store the records, then write the lines they release.
  qvmongo::StopRecordWriters();
  // After the last records: while they are inserted, a store that is backing off may still be found back.
  qvextrafunc::StoreProber::Shared().Stop();
  qvlogger::StopBatching();
  return status;
}
