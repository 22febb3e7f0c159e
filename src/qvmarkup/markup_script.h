// The banner markups of OpenRTB 3.0 for HTML and text ads: a script that collects the markup in a variable
// named OX_ + the script token and document.writes it. The markup stands in a double-quoted string literal;
// every value in it is escaped for that literal (escape.h), so no ad text can end the string or the script.
#pragma once

#include <string>
#include <string_view>

namespace qvmarkup {

// The ad's HTML followed by a beacon block with the one impression URL, as the script's string.
std::string HtmlScript(std::string_view htmltemplate, std::string_view impression_url, std::string_view script_token,
                       std::string_view beacon_token);

// A text link and a beacon block with the impression URL; the string splits the beacon's image tag name as
// "<"+"img" and ends with a line feed.
std::string TextScript(std::string_view click_url, std::string_view bannertext, std::string_view impression_url,
                       std::string_view script_token, std::string_view beacon_token);

}  // namespace qvmarkup
