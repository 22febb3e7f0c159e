#include "qvmarkup/escape.h"

#include <gtest/gtest.h>

#include <string>

#include "server/endpoints/request_fields.h"

namespace {

using Append = void (*)(std::string&, std::string_view);

std::string Apply(Append append, std::string_view text) {
  std::string out = "[";  // appends, keeping what is there
  append(out, text);
  return out + "]";
}

TEST(EscapeTest, EachLandingEscapesWhatEndsIt) {
  struct Case {
    Append append;
    std::string text;
    std::string want;
  } cases[] = {
      // Query values: only the unreserved characters stay; ids come out as they went in.
      {qvmarkup::AppendQueryValue, "2565a1b2c3d4e5f60718293a4b_2024151430", "[2565a1b2c3d4e5f60718293a4b_2024151430]"},
      {qvmarkup::AppendQueryValue, "AZaz09-._~", "[AZaz09-._~]"},
      {qvmarkup::AppendQueryValue, "https://a.example/p?x=1&y='2'#f",
       "[https%3A%2F%2Fa.example%2Fp%3Fx%3D1%26y%3D%272%27%23f]"},
      {qvmarkup::AppendQueryValue, "a b+c%d;\"<>", "[a%20b%2Bc%25d%3B%22%3C%3E]"},
      {qvmarkup::AppendQueryValue, "\xC3\xA9\n", "[%C3%A9%0A]"},
      {qvmarkup::AppendQueryValue, "", "[]"},
      // XML and HTML: the five characters that end a text or an attribute or start a reference.
      {qvmarkup::AppendMarkupText, "<script>alert('x')</script>", "[&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt;]"},
      {qvmarkup::AppendMarkupText, "a&b=\"c\"", "[a&amp;b=&quot;c&quot;]"},
      {qvmarkup::AppendMarkupText, "x]]>y", "[x]]&gt;y]"},
      {qvmarkup::AppendMarkupText, "plain \xC3\xA9 text\\", "[plain \xC3\xA9 text\\]"},
      // XML documents: the same five, and what XML 1.0 allows no document to hold is dropped (control characters
      // but tab, line feed and carriage return; U+FFFE, U+FFFF; bytes that are no UTF-8), whole characters kept.
      {qvmarkup::AppendXmlText, "a&<b>\"'", "[a&amp;&lt;b&gt;&quot;&#39;]"},
      {qvmarkup::AppendXmlText, std::string("a\x07\x1b\x7f\t\n\r") + '\0' + "b", "[a\x7f\t\n\rb]"},
      {qvmarkup::AppendXmlText,
       "\xEF\xBF\xBE\xEF\xBF\xBF\xEF\xBF\xBD\xC3\xA9\xF0\x9F\x98\x80\xED\xA0\x80\xFF\xC3"
       "<",
       "[\xEF\xBF\xBD\xC3\xA9\xF0\x9F\x98\x80&lt;]"},
      // Script strings: nothing ends the literal or the script element; UTF-8 stays.
      {qvmarkup::AppendScriptString, "</script><!-- \"q\" 'a' \\",
       "[\\u003c/script>\\u003c!-- \\\"q\\\" \\'a\\' \\\\]"},
      {qvmarkup::AppendScriptString, "l1\nl2\r\t\x01", "[l1\\nl2\\r\\t\\u0001]"},
      {qvmarkup::AppendScriptString,
       "a\xE2\x80\xA8"
       "b\xE2\x80\xA9"
       "c\xE2\x80\xAA",
       "[a\\u2028b\\u2029c\xE2\x80\xAA]"},
      {qvmarkup::AppendScriptString, "\xE2\x80", "[\xE2\x80]"},  // a cut sequence at the end is no separator
      // HTML inside a script string: entities first, then what a script string still needs.
      {qvmarkup::AppendScriptMarkupText, "<b a='1'>\"&\\\n\xE2\x80\xA8",
       "[&lt;b a=&#39;1&#39;&gt;&quot;&amp;\\\\\\n\\u2028]"},
  };
  for (const Case& c : cases) EXPECT_EQ(Apply(c.append, c.text), c.want) << c.text;
}

// The characters XML allows come back as they are, without a copy; otherwise what is kept, in order.
TEST(EscapeTest, XmlCharsDropsOnlyWhatXmlForbids) {
  std::string scratch = "left over";
  const std::string clean = "https://a.example/?x=1&y=<2> \xC3\xA9\t";
  EXPECT_EQ(qvmarkup::XmlChars(clean, scratch).data(), clean.data());
  const std::string dirty = "]]\x07>\x01]]>\xFE";
  EXPECT_EQ(qvmarkup::XmlChars(dirty, scratch), "]]>]]>");
  EXPECT_EQ(qvmarkup::XmlChars("\x01\x02", scratch), "");
}

// What the tracking endpoints read from a query is exactly what went into it.
TEST(EscapeTest, QueryValueReadsBackThroughTheEndpointParser) {
  const std::string values[] = {
      "https://shop.example.com/p?a=1&b=\"x\"#top",
      "a+b c%20d;e=f",
      "https://shop.example.com/landing",
      std::string("nul\0byte", 8),
      "\xC3\xA9\xF0\x9F\x98\x80",
  };
  for (const std::string& value : values) {
    std::string query = "k=";
    qvmarkup::AppendQueryValue(query, value);
    query += "&next=1";
    auto parsed = server::ParseQuery(query);
    EXPECT_EQ(server::FirstQueryValue(parsed, "k"), value) << query;
    EXPECT_EQ(server::FirstQueryValue(parsed, "next"), "1") << query;
  }
}

}  // namespace
