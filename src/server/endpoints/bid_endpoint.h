// The bid request endpoint (POST /dsp_request): picks the OpenRTB version from "x-openrtb-version", reads a
// plain, gzip or Base64-armoured gzip body, decodes it, hands it to the version's pipeline and writes the one
// response map it gets back as JSON (gzipped on the compressed path), or 204 for an empty map.
//
// What does not wait on the stores (decoding, validation, the answers to unusable or invalid requests) runs
// where processRequest is called, on the I/O thread; the pipeline and the encoding of its map are left as the
// answer's store work (HttpResponse::store_work), which crosses to a worker once: whole, or (with `parts` set)
// from where the request record has been stored, its first half having run on the I/O thread. A request that no worker
// can start in time is answered {"nbr":1}, as one that cannot be recorded. What the pipeline leaves to follow the
// answer goes with it (HttpResponse::after_written) and starts without blocking once it is written. A request
// with more impressions (2.5) or items (3.0) than the server takes, or a body nested deeper, holding more JSON
// values or a longer JSON string than it reads, is answered as an unusable body.
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "openrtb/openrtb25/bid_request.h"
#include "openrtb/openrtb3/request.h"
#include "qvad/after_answer.h"
#include "qvad/background.h"
#include "qvad/pipeline_parts.h"
#include "qvad/response_array.h"
#include "qvrequest/request_details.h"
#include "server/http/http_types.h"
#include "settings/settings.h"

namespace server {

struct BidEndpoint {
  const settings::ServerSettings* config = nullptr;
  // Takes what follows an answer when the store's queue is full; must outlive every request.
  qvad::BackgroundExecutor* background = nullptr;
  // The bid pipeline of each version: exactly one response map per validated request, and the work that
  // follows it left in the AfterAnswer.
  using Pipeline25 =
      std::function<qvad::ResponseArray(openrtb25::BidRequest&, qvrequest::RequestDetails&, qvad::AfterAnswer&)>;
  using Pipeline3 =
      std::function<qvad::ResponseArray(openrtb3::Request&, qvrequest::RequestDetails&, qvad::AfterAnswer&)>;
  Pipeline25 pipeline25;
  Pipeline3 pipeline3;
  // When set, the same pipelines run in two halves (qvad/recording_bid.h) with these parts: begun on the I/O
  // thread, which hands the request over to a worker only once its record is stored (or when its caller's
  // account needs a store round trip: then pipeline25 or pipeline3 runs whole on the worker). Must outlive
  // every request.
  const qvad::PipelineParts* parts = nullptr;

  // Fills `response`: a finished answer, or one whose store work is still to run.
  void processRequest(const HttpRequest& request, HttpResponse& response) const;
  // Runs before the body is read: answers a version header that is neither absent, empty, "2.5" nor "3.0".
  std::optional<HttpResponse> CheckVersion(const HttpRequest& request) const;

 private:
  struct Pending;  // a decoded request on its way to its pipeline
  // Validate the request at once: a failing one is answered {"nbr":2}, a passing one leaves its pipeline as the
  // answer's store work.
  void getAD25(std::shared_ptr<Pending> pending, HttpResponse& response) const;
  void getAD3(std::shared_ptr<Pending> pending, HttpResponse& response) const;
  // The store work of `pending`: its version's pipeline gives the map; shedding answers {"nbr":1}.
  void LeaveStoreWork(std::shared_ptr<Pending> pending, HttpResponse& response) const;
  qvad::ResponseArray RunPipeline(Pending& pending, qvad::AfterAnswer& after) const;
  // The first half on the I/O thread (StoreWork::begin): true when the answer is made there.
  bool BeginPipeline(Pending& pending, HttpResponse& response, std::shared_ptr<StoreWorkRest> rest) const;
  // The answer of the whole pipeline on a worker.
  void AnswerWhole(Pending& pending, HttpResponse& response) const;
  // The answer of the second half once the record is done: on a worker (true), or tried on the I/O thread, where
  // it is true when answered without waiting for a store and false, the answer untouched, when it would have
  // waited.
  enum class Where { kWaitingAllowed, kStoreCallsRefused };
  bool AnswerRecorded(Pending& pending, HttpResponse& response, Where where) const;
  // Writes the answer of `map` and leaves `after` with it.
  void Respond(Pending& pending, const qvad::ResponseArray& map, qvad::AfterAnswer after, HttpResponse& response) const;
  void HandOff(qvad::AfterAnswer after, HttpResponse& response) const;
};

// The no-bid body {"nbr":2}.
const std::string& NoBidBody();

}  // namespace server
