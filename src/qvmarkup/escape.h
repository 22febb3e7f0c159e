// Encoders for the places where a value lands in the bidder's own URLs and markup. Each appends to `out`, so a
// markup is joined in one buffer and no value is encoded twice.
//
// A value is encoded for every layer it lands in: a landing page inside our click URL is a query value; that
// URL inside an <a href='...'> is an attribute value; that anchor inside the string of a 3.0 script is also
// script text. Fixed texts of our own are written as they stand.
#pragma once

#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>

namespace qvmarkup {

// One query value: every byte except the unreserved A-Z a-z 0-9 - . _ ~ becomes %XX (upper-case hex), so the
// endpoint that decodes the query gets back exactly the value, whatever it holds ("&", "#", "=", "+", "%").
void AppendQueryValue(std::string& out, std::string_view value);

// Text or an attribute value (either quote) of XML or HTML: & < > " ' become &amp; &lt; &gt; &quot; &#39;.
void AppendMarkupText(std::string& out, std::string_view text);

// `text` without what XML 1.0 allows no document to hold, so that no stored value makes a document of ours
// unreadable: control characters other than tab, line feed and carriage return, U+FFFE and U+FFFF, and bytes
// that are no well-formed UTF-8. A text without any (the usual case) comes back as it is, without a copy;
// otherwise what is kept is written to `scratch`, which the result then views.
std::string_view XmlChars(std::string_view text, std::string& scratch);

// Text or an attribute value of an XML document (VAST, image-ad XML): XmlChars, then AppendMarkupText.
void AppendXmlText(std::string& out, std::string_view text);

// The content of a JavaScript string literal (either quote) that stands inside an HTML script element:
// backslash, both quotes, line breaks and other control characters, U+2028 and U+2029 are escaped, and every
// "<" is written as \u003c, so the text can neither end the literal nor the script element ("</script>",
// "<!--"). What the script gets back is exactly `text`.
void AppendScriptString(std::string& out, std::string_view text);

// HTML text or attribute value that is itself written inside a JavaScript string literal (the 3.0 scripts
// document.write the markup): AppendMarkupText, then AppendScriptString, in one pass.
void AppendScriptMarkupText(std::string& out, std::string_view text);

// A number in decimal: needs no escaping anywhere.
inline void AppendDecimal(std::string& out, int64_t value) {
  char digits[24];
  auto result = std::to_chars(digits, digits + sizeof digits, value);
  out.append(digits, result.ptr);
}

// Where a markup of ours is written: as it stands (XML, HTML), or as the content of a script string literal.
enum class MarkupLanding { kMarkup, kScriptString };

// A value inside markup that lands as `landing` says.
inline void AppendMarkupValue(std::string& out, std::string_view text, MarkupLanding landing) {
  if (landing == MarkupLanding::kMarkup) {
    AppendMarkupText(out, text);
  } else {
    AppendScriptMarkupText(out, text);
  }
}

}  // namespace qvmarkup
