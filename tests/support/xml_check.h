// Tests only: whether a text is a well-formed XML document (libxml2), with the parser's first complaint.
#pragma once

#include <string>
#include <string_view>

namespace testsupport {

// True when `document` parses as XML; otherwise false, with the parser's message in `error`.
bool ParsesAsXml(std::string_view document, std::string& error);

// The text content of the first element named `name` (CDATA sections joined); false when there is none.
bool FirstElementText(std::string_view document, std::string_view name, std::string& text);

// The value of `attribute` on the first element named `name`; false when there is no such element or attribute.
bool FirstElementAttribute(std::string_view document, std::string_view name, std::string_view attribute,
                           std::string& value);

// How many elements are named `name` (0 when the document does not parse).
int CountElements(std::string_view document, std::string_view name);

// Whether `text` is UTF-8 made only of characters that XML 1.0 allows (libxml2's own test of a character).
bool OnlyXmlChars(std::string_view text);

}  // namespace testsupport
