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

// The GET routes of the tracking endpoints; none reads a body, and all but two wait on the stores. Those wait
// for a worker within the same bound as bid requests, and are answered by their shed form beyond it.
void AddTrackingRoutes(Router& router, const TrackingEndpoints* tracking) {
  using Method = void (TrackingEndpoints::*)(const HttpRequest&, HttpResponse&) const;
  struct TrackingRoute {
    const char* path;
    Method method;
    Method shed;  // null: answered on the I/O thread, no store wait
  };
  const TrackingRoute routes[] = {
      {"/win_notice", &TrackingEndpoints::processWinnotice, nullptr},
      {"/billing_notice", &TrackingEndpoints::processBillingnotice, &TrackingEndpoints::shedBillingnotice},
      {"/loss_notice", &TrackingEndpoints::processLossnotice, &TrackingEndpoints::shedLossnotice},
      {"/click_url", &TrackingEndpoints::processClickUrl, &TrackingEndpoints::shedClickUrl},
      {"/imp_url", &TrackingEndpoints::processImpUrl, &TrackingEndpoints::shedImpUrl},
      {"/dmp_pixel", &TrackingEndpoints::processDmpPixel, &TrackingEndpoints::shedDmpPixel},
      {"/cookiesync", &TrackingEndpoints::processRubiconDmpPixel, nullptr},
  };
  auto bind = [tracking](Method method) {
    return [tracking, method](const HttpRequest& request, HttpResponse& response) {
      (tracking->*method)(request, response);
    };
  };
  for (const TrackingRoute& entry : routes) {
    Route route = MakeRoute("GET", entry.path, bind(entry.method));
    route.blocking = entry.shed != nullptr;
    if (entry.shed) route.shed = bind(entry.shed);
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
