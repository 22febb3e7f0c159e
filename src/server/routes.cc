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

}  // namespace

Router BuildRouter(const settings::Settings& config, const BidEndpoint* bids) {
  Router router;
  router.Add(MakeRoute("", "/", home));
  if (bids) {
    Route route = MakeRoute("POST", "/dsp_request", [bids](const HttpRequest& request, HttpResponse& response) {
      bids->processRequest(request, response);
    });
    route.blocking = true;  // the pipeline waits on the stores
    route.head_check = [bids](const HttpRequest& request) { return bids->CheckVersion(request); };
    router.Add(std::move(route));
  }
  Route sample = MakeRoute("POST", "/samplerequest", samplerequest);
  sample.reads_body = false;
  router.Add(std::move(sample));
  const std::string& token = config.server.loadtest_token;
  router.Add(MakeRoute("GET", "/loaderio-" + token + ".txt",
                       [&token](const HttpRequest&, HttpResponse& response) { validataion(token, response); }));
  return router;
}

}  // namespace server
