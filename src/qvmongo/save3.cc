#include "qvmongo/save3.h"

#include <string>

#include "json/encode.h"
#include "qvlogger/text_form.h"
#include "qvmongo/bid_id.h"
#include "qvmongo/save_request.h"

namespace qvmongo {

bool FillRequestRecord(const openrtb3::Request& req, int64_t dsp_id, SerializeRequestData& record) {
  if (qvjson::Encode(req, record.Data) != qvjson::EncodeStatus::kOk) return false;
  record.RequestID = req.ID;
  record.Bidderid = dsp_id;
  record.Cur = qvlogger::ListText(req.Cur.items(), ",");
  const openrtb3::Context& context = req.Context;
  if (context.Device) {
    record.Geo = context.Device->Geo;
    record.Device = context.Device;
  }
  record.Site = context.Site;
  record.User = context.User;
  // Every item has a place, with its deal list (possibly empty) and its private flag.
  for (size_t position = 0; position < req.Item.size(); ++position) {
    const openrtb3::Item& item = req.Item[position];
    std::string index = std::to_string(position);
    record.Deal.emplace("deal" + index, item.Deal);
    record.Pmp.emplace("pmp" + index, item.Private);
  }
  return true;
}

SavedRequest<SerializeRequestData> MongoSaveRequest(int64_t dsp_id, const openrtb3::Request& req) {
  return SaveRequestRecord<SerializeRequestData>(
      kVersionTag30, [&](SerializeRequestData& record) { return FillRequestRecord(req, dsp_id, record); });
}

}  // namespace qvmongo
