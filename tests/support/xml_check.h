// Tests only: whether a text is a well-formed XML document (libxml2), with the parser's first complaint.
#pragma once

#include <string>
#include <string_view>

namespace testsupport {

// True when `document` parses as XML; otherwise false, with the parser's message in `error`.
bool ParsesAsXml(std::string_view document, std::string& error);

// The text content of the first element named `name` (CDATA sections joined); false when there is none.
bool FirstElementText(std::string_view document, std::string_view name, std::string& text);

}  // namespace testsupport
