// The command line takes no options; it only answers -h/-help and refuses anything else that looks like one.
#pragma once

#include <optional>
#include <ostream>
#include <string_view>

namespace server {

// Reads the options before anything else happens. Returns the exit status when the process must end now
// (0 after the usage text, 2 for an unknown or malformed option); std::nullopt when it goes on. Messages go to
// `err`; the usage text is the usage line followed by `details` (the settings with their defaults).
std::optional<int> ParseCommandLine(int argc, const char* const* argv, std::ostream& err,
                                    std::string_view details = {});

}  // namespace server
