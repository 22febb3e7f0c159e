#include "server/routes.h"

#include "server/endpoints/fixed_routes.h"

namespace server {
namespace {

Route MakeRoute(std::string method, std::string path, Handler handler) {
  Route route;
  route.method = std::move(method);
  route.path = std::move(path);
  route.handler = std::move(handler);
  return route;
}

// The GET routes of the tracking endpoints; none reads a body, and all but two wait on the stores.
void AddTrackingRoutes(Router& router, const TrackingEndpoints* tracking) {
  using Method = void (TrackingEndpoints::*)(const HttpRequest&, HttpResponse&) const;
  struct TrackingRoute {
    const char* path;
    Method method;
    bool blocking;
  };
  const TrackingRoute routes[] = {
      {"/win_notice", &TrackingEndpoints::processWinnotice, false},
      {"/billing_notice", &TrackingEndpoints::processBillingnotice, true},
      {"/loss_notice", &TrackingEndpoints::processLossnotice, true},
      {"/click_url", &TrackingEndpoints::processClickUrl, true},
      {"/imp_url", &TrackingEndpoints::processImpUrl, true},
      {"/dmp_pixel", &TrackingEndpoints::processDmpPixel, true},
      {"/cookiesync", &TrackingEndpoints::processRubiconDmpPixel, false},
  };
  for (const TrackingRoute& entry : routes) {
    Route route = MakeRoute("GET", entry.path,
                            [tracking, method = entry.method](const HttpRequest& request, HttpResponse& response) {
                              (tracking->*method)(request, response);
                            });
    route.blocking = entry.blocking;
    route.reads_body = false;
    router.Add(std::move(route));
  }
}

}  // namespace

Router BuildRouter(const settings::Settings& config, const BidEndpoint* bids, const TrackingEndpoints* tracking) {
  Router router;
  router.Add(MakeRoute("", "/", home));
  if (bids) {
    Route route = MakeRoute("POST", "/dsp_request", [bids](const HttpRequest& request, HttpResponse& response) {
      bids->processRequest(request, response);
    });
    // Decoded and checked on the I/O thread; only the pipeline, which waits on the stores, goes to a worker.
    route.head_check = [bids](const HttpRequest& request) { return bids->CheckVersion(request); };
    router.Add(std::move(route));
  }
  Route sample = MakeRoute("POST", "/samplerequest", samplerequest);
  sample.reads_body = false;
  router.Add(std::move(sample));
  const std::string& token = config.server.loadtest_token;
  router.Add(MakeRoute("GET", "/loaderio-" + token + ".txt",
                       [&token](const HttpRequest&, HttpResponse& response) { validataion(token, response); }));
  if (tracking) AddTrackingRoutes(router, tracking);
  return router;
}

}  // namespace server
