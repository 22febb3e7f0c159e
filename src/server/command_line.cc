/*
 * Scans the arguments for options, which the program does not define. The first option ends the
 * scan with the usage text, and a plain argument, "-" or "--" ends it silently.
 */
#include "server/command_line.h"

#include <string>
#include <string_view>

namespace server {

std::optional<int> ParseCommandLine(int argc, const char* const* argv, std::ostream& err, std::string_view details) {
  // argv[0] may be absent or null; the usage line then names an empty program.
  const std::string program = argc > 0 && argv[0] ? argv[0] : "";
  auto usage = [&] { err << "Usage of " << program << ":\n" << details; };

  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i] ? argv[i] : "";
    if (arg.size() < 2 || arg[0] != '-') return std::nullopt;  // a plain argument or "-" alone ends the options
    size_t dashes = 1;
    if (arg[1] == '-') {
      dashes = 2;
      if (arg.size() == 2) return std::nullopt;  // "--" ends the options
    }
    std::string_view name = arg.substr(dashes);
    if (name.empty() || name[0] == '-' || name[0] == '=') {
      err << "bad flag syntax: " << arg << "\n";
      usage();
      return 2;
    }
    // So "-x=1" names "x" and "--help=yes" counts as help, while "---x" and "-=" were already
    // refused above as malformed, with status 2.
    name = name.substr(0, name.find('='));
    if (name == "h" || name == "help") {
      usage();
      return 0;
    }
    err << "flag provided but not defined: -" << name << "\n";
    usage();
    return 2;
  }
  return std::nullopt;
}

}  // namespace server
