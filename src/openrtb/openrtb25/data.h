// Audience data of the user and of content: data providers and their segments.
#pragma once

#include <string>

#include "json/fields.h"
#include "json/list.h"
#include "json/raw_json.h"

namespace openrtb25 {

struct Segment {
  std::string ID;
  std::string Name;
  std::string Value;
  qvjson::RawJson Ext;

  QV_RECORD_FIELDS(Segment, QV_FIELD(ID, "id"), QV_FIELD(Name, "name"), QV_FIELD(Value, "value"), QV_FIELD(Ext, "ext"))
};

struct Data {
  std::string ID;
  std::string Name;
  qvjson::List<openrtb25::Segment> Segment;
  qvjson::RawJson Ext;

  QV_RECORD_FIELDS(Data, QV_FIELD(ID, "id"), QV_FIELD(Name, "name"), QV_FIELD(Segment, "segment"), QV_FIELD(Ext, "ext"))
};

}  // namespace openrtb25
