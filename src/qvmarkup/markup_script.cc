/*
 * Builds the OpenRTB 3.0 banner scripts. ScriptStart opens a script that declares a variable OX_
 * plus the token and leaves a string literal open; the HTML or text markup and a beacon block are
 * then appended, escaped, into that literal; AppendScriptEnd closes it and document.writes the
 * variable. The calls must run in that order, because the body only makes sense inside the literal
 * that ScriptStart opened.
 */
#include "qvmarkup/markup_script.h"

#include "qvmarkup/escape.h"
#include "qvmarkup/markup_beacon.h"

namespace qvmarkup {
namespace {

// This closes the open literal and begins the write call; AppendScriptEnd adds the token and the
// closing parenthesis.
constexpr std::string_view kWrite = "\";document.write(OX_";

// "var OX_t = '';" + `between` + "OX_t += \"": the script up to the opening quote of its string.
std::string ScriptStart(std::string_view script_token, std::string_view between, size_t body_size) {
  std::string script;
  // The token appears three times in the finished script, and 40 covers the fixed text. The extra
  // eighth reserved below absorbs escaping growth. Example: token "ab" and a body of 100 give 146,
  // so 164 is reserved.
  size_t size = 40 + 3 * script_token.size() + between.size() + body_size;
  script.reserve(size + size / 8);
  script.append("var OX_").append(script_token).append(" = '';").append(between);
  script.append("OX_").append(script_token).append(" += \"");
  return script;
}

void AppendScriptEnd(std::string& script, std::string_view script_token) {
  script.append(kWrite).append(script_token).append(");");
}

}  // namespace

std::string HtmlScript(std::string_view htmltemplate, std::string_view impression_url, std::string_view script_token,
                       std::string_view beacon_token) {
  std::string script =
      ScriptStart(script_token, "", htmltemplate.size() + BeaconBlockSize(beacon_token, {impression_url}));
  AppendScriptString(script, htmltemplate);
  // The beacon follows the template inside the same literal, before the script is closed.
  AppendBeaconBlock(script, beacon_token, {impression_url}, MarkupLanding::kScriptString);
  AppendScriptEnd(script, script_token);
  return script;
}

std::string TextScript(std::string_view click_url, std::string_view bannertext, std::string_view impression_url,
                       std::string_view script_token, std::string_view beacon_token) {
  std::string script =
      ScriptStart(script_token, "\n\t\t\t\t\t\t\t\t",
                  40 + click_url.size() + bannertext.size() + BeaconBlockSize(beacon_token, {impression_url}));
  // The text ad's link is written by hand here; both ad values pass through
  // AppendScriptMarkupText, so neither can end the literal.
  script.append("<a href='");
  AppendScriptMarkupText(script, click_url);
  script.append("' target='_blank'>");
  AppendScriptMarkupText(script, bannertext);
  script.append("</a>").append(kBeaconOpen).append(beacon_token).append(kBeaconStyle);
  // "<"+"img": the image tag appears only once the script has run.
  script.append("<\"+\"").append(kBeaconImageOpen.substr(1));
  AppendScriptMarkupText(script, impression_url);
  // "\\n" is an escaped line feed inside the literal, so the script source itself stays on one
  // line.
  script.append(kBeaconImageEnd).append(kBeaconClose).append("\\n");
  AppendScriptEnd(script, script_token);
  return script;
}

}  // namespace qvmarkup
