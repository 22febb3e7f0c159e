// How values land in a VAST document: inside a CDATA section, or as element text or attribute value.
//
// Every value from the database or the request goes through one of these, so a name like "Tom & Jerry", a URL
// holding "]]>" or quotes in a landing page still give a well-formed document; characters that XML does not
// allow (a stored control character) are dropped (qvmarkup::XmlChars). Ordinary values come out as they are.
#pragma once

#include <string>
#include <string_view>

namespace qvvideoad {

// `value` as the content of a CDATA section: each "]]>" is split across two sections ("]]" ends one, the next
// starts with ">"), so the reader gets back exactly `value` (without the characters XML does not allow).
void AppendCdataContent(std::string& out, std::string_view value);

// "<![CDATA[" value "]]>".
void AppendCdata(std::string& out, std::string_view value);

// Element text or an attribute value in either quotes: & < > " ' escaped, characters XML does not allow dropped.
void AppendXmlText(std::string& out, std::string_view value);

// Fragment helpers that return the text.
std::string CdataContent(std::string_view value);
std::string XmlText(std::string_view value);

}  // namespace qvvideoad
