#include "qvmongo/save25.h"

#include <string>

#include "json/encode.h"
#include "qvlogger/text_form.h"
#include "qvmongo/bid_id.h"
#include "qvmongo/save_request.h"

namespace qvmongo {

bool FillRequestRecord25(const openrtb25::BidRequest& req, int64_t dsp_id, SerializeRequestData25& record) {
  if (qvjson::Encode(req, record.Data) != qvjson::EncodeStatus::kOk) return false;
  record.RequestID = req.ID;
  record.Bidderid = dsp_id;
  record.Cur = qvlogger::ListText(req.Cur.items(), ",");
  if (req.Device) {
    record.Geo = req.Device->Geo;
    record.Device = req.Device;
  }
  record.Site = req.Site;
  record.User = req.User;
  // Positions count every impression, those without a pmp object too.
  for (size_t position = 0; position < req.Imp.size(); ++position) {
    const std::optional<openrtb25::Pmp>& pmp = req.Imp[position].Pmp;
    if (!pmp) continue;
    std::string index = std::to_string(position);
    record.Deal.emplace("deal" + index, pmp->Deals);
    record.Pmp.emplace("pmp" + index, pmp->Private);
  }
  return true;
}

SavedRequest<SerializeRequestData25> MongoSaveRequest25(int64_t dsp_id, const openrtb25::BidRequest& req) {
  return SaveRequestRecord<SerializeRequestData25>(
      kVersionTag25, [&](SerializeRequestData25& record) { return FillRequestRecord25(req, dsp_id, record); });
}

}  // namespace qvmongo
