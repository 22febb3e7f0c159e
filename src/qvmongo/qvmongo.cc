#include "qvmongo/qvmongo.h"

#include <chrono>
#include <utility>
#include <variant>

#include "json/raw_json.h"
#include "qvmongo/bid_id.h"
#include "qvmongo/object_id.h"
#include "qvmongo/save25.h"
#include "qvmongo/save3.h"
#include "qvmongo/stamp.h"

namespace qvmongo {

struct StoredRequest::Saved {
  std::variant<SavedRequest<SerializeRequestData25>, SavedRequest<SerializeRequestData>> record;
};

StoredRequest::StoredRequest(std::unique_ptr<Saved> saved) : saved_(std::move(saved)) {}
StoredRequest::StoredRequest(StoredRequest&&) noexcept = default;
StoredRequest& StoredRequest::operator=(StoredRequest&&) noexcept = default;
StoredRequest::~StoredRequest() = default;

const std::string& StoredRequest::BidId() const {
  return std::visit([](const auto& saved) -> const std::string& { return saved.responseId; }, saved_->record);
}

bool StoredRequest::SaveResponse(int64_t dsp_id, int64_t ad_id, std::string_view response_json) const {
  const qvjson::RawJson answer(std::string{response_json});
  return std::visit(
      [&](const auto& saved) {
        using Record = std::decay_t<decltype(saved.reqData)>;
        if constexpr (std::is_same_v<Record, SerializeRequestData25>) {
          return MongoSaveResponse25(saved.responseId, saved.objid, dsp_id, ad_id, saved.reqData, answer);
        } else {
          return MongoSaveResponse(saved.responseId, saved.objid, dsp_id, ad_id, saved.reqData, answer);
        }
      },
      saved_->record);
}

std::optional<StoredRequest> SaveRequest25(int64_t dsp_id, const openrtb25::BidRequest& req) {
  auto saved = MongoSaveRequest25(dsp_id, req);
  if (!saved.ok) return std::nullopt;
  return StoredRequest(std::make_unique<StoredRequest::Saved>(StoredRequest::Saved{std::move(saved)}));
}

std::optional<StoredRequest> SaveRequest3(int64_t dsp_id, const openrtb3::Request& req) {
  auto saved = MongoSaveRequest(dsp_id, req);
  if (!saved.ok) return std::nullopt;
  return StoredRequest(std::make_unique<StoredRequest::Saved>(StoredRequest::Saved{std::move(saved)}));
}

std::string UnrecordedBidId(std::string_view version_tag) {
  std::string stamp = tableSuffix(LocalTime(std::chrono::system_clock::now()));
  return MakeResponseId(version_tag, ObjectId::New(), stamp);
}

}  // namespace qvmongo
