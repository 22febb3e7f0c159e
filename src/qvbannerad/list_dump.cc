/*
 * Builds the text dump of a candidate list by walking each record's fields in field order and
 * appending each value's plain form. The list is wrapped in brackets and each record in braces,
 * with single spaces between records and between values.
 */
#include "qvbannerad/list_dump.h"

#include <type_traits>

#include "json/fields.h"
#include "qvlogger/text_form.h"

namespace qvbannerad {
namespace {

// Chooses the form by the field's type at compile time: the two nullable types print their value
// and then their validity, the optional map prints its entries, and any other type goes to the
// logger's text form.
template <typename T>
void AppendValue(std::string& out, const T& value) {
  if constexpr (std::is_same_v<T, qvdb::NullString>) {
    out += '{';
    out += value.String;
    out += value.Valid ? " true}" : " false}";
  } else if constexpr (std::is_same_v<T, qvdb::NullInt64>) {
    out += '{';
    qvlogger::AppendText(out, value.Int64);
    out += value.Valid ? " true}" : " false}";
  } else if constexpr (std::is_same_v<T, std::optional<std::map<int64_t, std::string>>>) {
    out += "map[";
    // An absent map prints as an empty map[].
    if (value) {
      bool first = true;
      for (const auto& [type, text] : *value) {
        // Entries follow the map's key order, so keys 2 and 1 with texts b and a print as map[1:a
        // 2:b].
        if (!first) out += ' ';
        first = false;
        qvlogger::AppendText(out, type);
        out += ':';
        out += text;
      }
    }
    out += ']';
  } else {
    qvlogger::AppendText(out, value);
  }
}

}  // namespace

void AppendListDump(std::string& out, const qvgetad::CandidateList& list) {
  out += '[';
  for (size_t i = 0; i < list.size(); ++i) {
    // No space goes before the first record, so a one-record list prints as [{...}].
    if (i) out += ' ';
    out += '{';
    bool first = true;
    qvjson::ForEachField(list[i], [&](const qvjson::FieldInfo&, const auto& value) {
      if (!first) out += ' ';
      first = false;
      AppendValue(out, value);
    });
    out += '}';
  }
  out += ']';
}

}  // namespace qvbannerad
