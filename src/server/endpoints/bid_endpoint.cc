#include "server/endpoints/bid_endpoint.h"

#include <variant>

#include "json/decode.h"
#include "json/fields.h"
#include "json/raw_json.h"
#include "json/status.h"
#include "qvad/pipeline25.h"
#include "qvad/pipeline3.h"
#include "qvlogger/elapsed.h"
#include "qvlogger/log.h"
#include "qvrequest/keys.h"
#include "qvvalidate/validate.h"
#include "server/endpoints/gzip_body.h"
#include "server/endpoints/request_fields.h"

namespace server {
namespace {

enum class Version { k25, k30, kUnknown };

Version RequestedVersion(const HttpRequest& request) {
  const std::string* value = request.FindHeader("x-openrtb-version");
  if (!value || value->empty() || *value == "2.5") return Version::k25;
  if (*value == "3.0") return Version::k30;
  return Version::kUnknown;
}

// A first value of null is as unusable as a broken one, and so is a body past the server's JSON limits.
template <typename Request>
qvjson::DecodeResult Decode(std::string_view json, Request& request, const settings::ServerSettings& config);

// Why a bid request got no pipeline, for the log: the caller's operator can tell what to change. Never carries the
// caller's key (the request line is not written).
template <typename... Args>
void LogRefusal(const Args&... why) {
  QV_LOG("Bid request refused:", why...);
}

// The standard envelope of OpenRTB 3.0, {"openrtb": {...}}: this endpoint reads the request object itself, so an
// enveloped request decodes as one without id or items and fails its entry test.
struct Envelope3 {
  qvjson::RawJson Openrtb;

  QV_RECORD_FIELDS(Envelope3, QV_FIELD(Openrtb, "openrtb"))
};

bool IsEnvelope3(std::string_view json, const settings::ServerSettings& config) {
  Envelope3 envelope;
  return Decode(json, envelope, config).ok() && !envelope.Openrtb.empty();
}

void LogFailedEntryTest(const qvvalidate::Errors& errors) {
  std::string listed;
  for (const auto& error : errors) {
    if (!listed.empty()) listed += ' ';
    listed += error.text;
  }
  LogRefusal("the request fails its entry test:", listed);
}

class Answer {
 public:
  Answer(HttpResponse& response, bool compressed) : response_(response), compressed_(compressed) {
    if (compressed_) {
      response_.SetHeader("Accept-Charset", "utf-8");
      response_.SetHeader("Content-Type", "application/json");
      response_.SetHeader("Content-Encoding", "gzip");
    } else {
      response_.SetHeader("Content-Type", "application/json");
    }
  }

  void Json(int status, std::string body) {
    response_.status = status;
    body += '\n';
    response_.body = compressed_ ? GzipCompress(body) : std::move(body);
  }

  void Map(const qvad::ResponseArray& map) {
    if (map.empty()) {
      response_.status = 204;
      response_.body.clear();
      return;
    }
    Json(200, map.ToJson());
  }

 private:
  HttpResponse& response_;
  bool compressed_;
};

template <typename Request>
qvjson::DecodeResult Decode(std::string_view json, Request& request, const settings::ServerSettings& config) {
  const qvjson::DecodeLimits limits{.max_depth = static_cast<int>(config.max_json_depth),
                                    .max_values = config.max_json_values,
                                    .max_text_bytes = config.max_json_text_bytes};
  return qvjson::Decode(json, request, limits);
}

// Whether the body decodes as a request of its version; why not is logged.
template <typename Request>
bool Decoded(std::string_view json, Request& request, const char* version, const settings::ServerSettings& config) {
  const qvjson::DecodeResult result = Decode(json, request, config);
  if (result.ok()) return true;
  LogRefusal("the body does not decode as an OpenRTB", version, "request:", qvjson::DescribeDecodeResult(result));
  return false;
}

// Whether a decoded request holds more impressions (2.5) or items (3.0) than allowed; logged when it does.
bool TooManyUnits(size_t units, const settings::ServerSettings& config) {
  if (units <= config.max_impressions) return false;
  LogRefusal("it holds", units, "impressions or items, more than QV_MAX_IMPRESSIONS allows:", config.max_impressions);
  return true;
}

qvad::ResponseArray NoBidMap() {
  qvad::ResponseArray map;
  map.SetInt("nbr", 2);
  return map;
}

}  // namespace

const std::string& NoBidBody() {
  static const std::string body = "{\"nbr\":2}";
  return body;
}

struct BidEndpoint::Pending : std::enable_shared_from_this<Pending> {
  std::variant<openrtb25::BidRequest, openrtb3::Request> request;
  qvrequest::RequestDetails details;
  bool compressed = false;
  // Written once the answer is made, on whichever thread makes it.
  std::optional<qvlogger::TimingScope> timing;
  qvad::RecordingBid bid;  // between the pipeline's halves
};

// The one hand-off of both pipelines: the work goes with the answer and starts once it is written.
void BidEndpoint::HandOff(qvad::AfterAnswer after, HttpResponse& response) const {
  if (after.empty()) return;
  response.after_written = [after = std::move(after), background = background]() mutable { after.Start(*background); };
}

qvad::ResponseArray BidEndpoint::RunPipeline(Pending& pending, qvad::AfterAnswer& after) const {
  if (auto* request25 = std::get_if<openrtb25::BidRequest>(&pending.request)) {
    return pipeline25(*request25, pending.details, after);
  }
  return pipeline3(std::get<openrtb3::Request>(pending.request), pending.details, after);
}

void BidEndpoint::Respond(Pending& pending, const qvad::ResponseArray& map, qvad::AfterAnswer after,
                          HttpResponse& response) const {
  Answer(response, pending.compressed).Map(map);
  HandOff(std::move(after), response);
  pending.timing.reset();
}

bool BidEndpoint::BeginPipeline(Pending& pending, HttpResponse& response, std::shared_ptr<StoreWorkRest> rest) const {
  qvad::AfterAnswer after;
  qvad::ResponseArray answer;
  // Runs where the record's outcome arrives, once: the second half is tried on the request's I/O thread and goes
  // on to a worker when it would wait for a store there. Holds the request, which the half record and the
  // preference read point into, until then.
  auto recorded = [this, hold = pending.shared_from_this(), rest]() {
    Pending* request = hold.get();
    rest->TryOnLoop(
        [this, request](HttpResponse& out) { return AnswerRecorded(*request, out, Where::kStoreCallsRefused); },
        [this, request](HttpResponse& out) { AnswerRecorded(*request, out, Where::kWaitingAllowed); });
  };
  qvad::BidStart start;
  if (auto* request25 = std::get_if<openrtb25::BidRequest>(&pending.request)) {
    start = qvad::BeginBid25(*request25, pending.details, *parts, after, answer, pending.bid, std::move(recorded));
  } else {
    start = qvad::BeginBid3(std::get<openrtb3::Request>(pending.request), pending.details, *parts, after, answer,
                            pending.bid, std::move(recorded));
  }
  switch (start) {
    case qvad::BidStart::kAnswered:
      Respond(pending, answer, std::move(after), response);
      return true;
    case qvad::BidStart::kRecording:
      return false;  // the request may be answered on a worker already: touch nothing more
    case qvad::BidStart::kMustWait:
      break;
  }
  rest->OnWorker([this, request = &pending](HttpResponse& out) { AnswerWhole(*request, out); });
  return false;
}

bool BidEndpoint::AnswerRecorded(Pending& pending, HttpResponse& response, Where where) const {
  const bool tried = where == Where::kStoreCallsRefused;
  qvad::AfterAnswer after;
  std::optional<qvad::ResponseArray> map;
  if (auto* request25 = std::get_if<openrtb25::BidRequest>(&pending.request)) {
    if (tried) {
      map = qvad::TryFinishBid25(*request25, pending.details, *parts, pending.bid, after);
    } else {
      map = qvad::FinishBid25(*request25, pending.details, *parts, pending.bid, after);
    }
  } else {
    auto& request3 = std::get<openrtb3::Request>(pending.request);
    if (tried) {
      map = qvad::TryFinishBid3(request3, pending.details, *parts, pending.bid, after);
    } else {
      map = qvad::FinishBid3(request3, pending.details, *parts, pending.bid, after);
    }
  }
  if (!map) return false;
  Respond(pending, *map, std::move(after), response);
  return true;
}

void BidEndpoint::AnswerWhole(Pending& pending, HttpResponse& response) const {
  qvad::AfterAnswer after;
  qvad::ResponseArray map = RunPipeline(pending, after);
  Respond(pending, map, std::move(after), response);
}

// Every function points at the request, which the store work keeps with them: small enough for std::function to
// hold without an allocation of its own.
void BidEndpoint::LeaveStoreWork(std::shared_ptr<Pending> pending, HttpResponse& response) const {
  Pending* request = pending.get();
  if (parts) {
    response.store_work.begin = [this, request](HttpResponse& out, std::shared_ptr<StoreWorkRest> rest) {
      return BeginPipeline(*request, out, std::move(rest));
    };
  } else {
    response.store_work.run = [this, request](HttpResponse& out) { AnswerWhole(*request, out); };
  }
  // Not started in time: the answer of a request that could not be recorded, and nothing else happens (a begun
  // request's record may be stored already; like a request without a bid, it then has no response record).
  response.store_work.shed = [request](HttpResponse& out) {
    Answer(out, request->compressed).Json(200, "{\"nbr\":1}");
    request->timing.reset();
  };
  response.store_work.state = std::move(pending);
}

std::optional<HttpResponse> BidEndpoint::CheckVersion(const HttpRequest& request) const {
  if (RequestedVersion(request) != Version::kUnknown) return std::nullopt;
  HttpResponse response;
  processRequest(request, response);  // ends at the version check without touching the body
  return response;
}

void BidEndpoint::processRequest(const HttpRequest& request, HttpResponse& response) const {
  qvlogger::PrintLine("Function called");
  std::string cookie;
  if (!FindCookie(request, "dmp", cookie)) QV_LOG("Cannot able to find dmp cookie");
  auto pending = std::make_shared<Pending>();
  pending->timing.emplace("Request", __FILE__, __LINE__);  // names this line, not a library's
  pending->details = getRequestDetails(request);
  pending->details.Set(qvrequest::keys::kCookie, std::move(cookie));

  Version version = RequestedVersion(request);
  if (version == Version::kUnknown) {
    LogRefusal("x-openrtb-version is neither 2.5 nor 3.0:", request.FindHeader("x-openrtb-version")->substr(0, 64));
    Answer(response, false).Json(400, NoBidBody());
    return;
  }

  const std::string* encoding = request.FindHeader("Content-Encoding");
  pending->compressed = encoding && (*encoding == "gzip" || *encoding == "application/gzip");
  const bool compressed = pending->compressed;
  Answer answer(response, compressed);
  if (request.body_too_large) {
    LogRefusal("the body is larger than QV_MAX_BODY_BYTES allows:", config->max_body_bytes);
    answer.Json(400, NoBidBody());
    return;
  }

  std::string inflated;
  std::string_view json = request.body;
  if (compressed) {
    if (Getgzip(request.body, config->max_inflated_bytes, inflated) != InflateResult::kOk) {
      LogRefusal("the gzip body does not inflate, or inflates beyond QV_MAX_INFLATED_BYTES:",
                 config->max_inflated_bytes);
      answer.Json(400, NoBidBody());
      return;
    }
    json = inflated;
  }

  if (version == Version::k25) {
    auto& bid_request = pending->request.emplace<openrtb25::BidRequest>();
    if (!Decoded(json, bid_request, "2.5", *config) || TooManyUnits(bid_request.Imp.size(), *config)) {
      answer.Json(400, NoBidBody());
      return;
    }
    if (compressed) {
      qvlogger::PrintLine("GZIP ENCODED REQ : gzip stream of " + std::to_string(request.body.size()) + " bytes");
      qvlogger::PrintLine("GZIP DECORDED REQ : bid request " + bid_request.ID);
    }
    getAD25(std::move(pending), response);
  } else {
    auto& bid_request = pending->request.emplace<openrtb3::Request>();
    if (!Decoded(json, bid_request, "3.0", *config) || TooManyUnits(bid_request.Item.size(), *config)) {
      answer.Json(400, NoBidBody());
      return;
    }
    // Only a request without id and items is looked at again: a real one costs nothing more.
    if (bid_request.ID.empty() && bid_request.Item.empty() && IsEnvelope3(json, *config)) {
      LogRefusal("the body is the OpenRTB 3.0 envelope {\"openrtb\": {...}}; the request object itself is expected");
    }
    getAD3(std::move(pending), response);
  }
}

void BidEndpoint::getAD25(std::shared_ptr<Pending> pending, HttpResponse& response) const {
  const qvvalidate::Errors errors = qvvalidate::ValidateRequest25(std::get<openrtb25::BidRequest>(pending->request));
  if (!errors.empty()) {
    LogFailedEntryTest(errors);
    Answer(response, pending->compressed).Map(NoBidMap());
    return;
  }
  LeaveStoreWork(std::move(pending), response);
}

void BidEndpoint::getAD3(std::shared_ptr<Pending> pending, HttpResponse& response) const {
  qvvalidate::Errors errors = qvvalidate::ValidateRequest3(std::get<openrtb3::Request>(pending->request));
  std::string listed = "[";
  for (size_t i = 0; i < errors.size(); ++i) {
    if (i) listed += ' ';
    listed += errors[i].text;
  }
  qvlogger::PrintLine(listed + "]");
  qvlogger::PrintLine("dddddddddddd");
  if (!errors.empty()) {
    LogFailedEntryTest(errors);
    Answer(response, pending->compressed).Map(NoBidMap());
    return;
  }
  LeaveStoreWork(std::move(pending), response);
}

}  // namespace server
