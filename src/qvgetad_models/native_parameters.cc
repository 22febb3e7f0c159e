#include "qvgetad_models/native_parameters.h"

#include <charconv>
#include <optional>
#include <string>
#include <string_view>

#include "qvgetad_models/native_data_objects.h"
#include "qvlogger/log.h"
#include "qvphp/unserialize.h"

namespace qvgetad_models {
namespace {

// The text of member `key`: a string as it stands, an integer in decimal. Absent for a missing or null member
// and for a value of any other kind.
std::optional<std::string> MemberText(const qvphp::Value& params, std::string_view key) {
  const qvphp::Value* value = params.Find(key);
  if (value == nullptr) return std::nullopt;
  switch (value->kind) {
    case qvphp::Value::Kind::kString:
      return value->text;
    case qvphp::Value::Kind::kInt:
      return std::to_string(value->integer);
    default:
      return std::nullopt;
  }
}

// A decimal integer with an optional sign and nothing else; 0 for any other text.
int64_t DecimalOrZero(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  int64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return 0;
  return value;
}

// The native width or height member `key` into `size`, when the parameters give one: its decimal value, or 0
// when that is not an integer.
void ApplyNativeSize(const qvphp::Value& params, std::string_view key, int64_t& size) {
  const qvphp::Value* value = params.Find(key);
  if (value == nullptr || value->IsNull()) return;
  std::optional<std::string> text = MemberText(params, key);
  size = text ? DecimalOrZero(*text) : 0;
}

}  // namespace

bool ApplyNativeParameters(qvgetad::GetAd& ad) {
  qvphp::Result decoded = qvphp::Unserialize(ad.Parameters);
  if (!decoded.ok()) {
    QV_LOG(decoded.error);
    return false;
  }
  const qvphp::Value& params = decoded.value;
  std::optional<std::string> title = MemberText(params, "title");
  std::optional<std::string> filename = MemberText(params, "filename");
  if (!title || !filename) {
    QV_LOG("Native ad", ad.Ad_id, "is not shown: its parameters hold no", title ? "filename" : "title");
    return false;
  }
  ad.Length = static_cast<int64_t>(title->size());
  ad.Title = std::move(*title);
  ad.Filename = std::move(*filename);
  if (std::optional<std::string> data = MemberText(params, "data_objects")) {
    ad.Data_objects = DecodeDataObjects(*data);
  } else {
    ad.Data_objects.emplace();
  }
  ApplyNativeSize(params, "native_width", ad.Width);
  ApplyNativeSize(params, "native_height", ad.Height);
  ad.Icon_image = MemberText(params, "icon_image").value_or(std::string());
  if (std::optional<std::string> is_icon = MemberText(params, "is_icon_image")) ad.Is_icon_image = std::move(*is_icon);
  return true;
}

}  // namespace qvgetad_models
