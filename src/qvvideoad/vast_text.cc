/*
 * Writes values into VAST text either as CDATA content or as escaped text. AppendCdataContent
 * first drops the characters XML does not allow and then splits each "]]>" so that no section ends
 * early; the returning helpers wrap the appending ones.
 */
#include "qvvideoad/vast_text.h"

#include "qvmarkup/escape.h"

namespace qvvideoad {

void AppendCdataContent(std::string& out, std::string_view value) {
  std::string scratch;
  value = qvmarkup::XmlChars(value, scratch);  // before the split: a dropped character may stand inside "]]>"
  while (true) {
    size_t end = value.find("]]>");
    if (end == std::string_view::npos) break;
    // For "a]]>b": out gets "a]]" and then "]]><![CDATA[", and value becomes ">b", so the text
    // reads back as "a]]>b".
    out.append(value.substr(0, end + 2));
    out += "]]><![CDATA[";
    value.remove_prefix(end + 2);
  }
  out.append(value);
}

void AppendCdata(std::string& out, std::string_view value) {
  out += "<![CDATA[";
  AppendCdataContent(out, value);
  out += "]]>";
}

void AppendXmlText(std::string& out, std::string_view value) { qvmarkup::AppendXmlText(out, value); }

std::string CdataContent(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  AppendCdataContent(out, value);
  return out;
}

std::string XmlText(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  AppendXmlText(out, value);
  return out;
}

}  // namespace qvvideoad
