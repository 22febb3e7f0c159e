/*
 * Tests ParseCommandLine against an options table: nullopt means the program goes on, 0 means help
 * was printed, and 2 means the arguments were refused with a message followed by usage. The last
 * test passes extra detail text, which must follow the usage line in both the help and the refusal
 * cases.
 */
#include "server/command_line.h"

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

namespace {

struct Case {
  std::vector<const char*> args;  // after the program name
  std::optional<int> status;
  std::string err;
};

TEST(CommandLine, OptionsTable) {
  const std::string usage = "Usage of prog:\n";
  // One or two dashes mean the same, and the name stops at "=". Three dashes or an empty name is
  // bad syntax. The first unknown flag ends parsing before a later -h is seen.
  const Case cases[] = {
      {{}, std::nullopt, ""},
      {{"run"}, std::nullopt, ""},
      {{"run", "-x"}, std::nullopt, ""},  // reading stops at the first plain argument
      {{"-"}, std::nullopt, ""},
      {{"--", "-x"}, std::nullopt, ""},
      {{"-h"}, 0, usage},
      {{"-help"}, 0, usage},
      {{"--h"}, 0, usage},
      {{"--help"}, 0, usage},
      {{"-h=1"}, 0, usage},
      {{"-x"}, 2, "flag provided but not defined: -x\n" + usage},
      {{"--port=80"}, 2, "flag provided but not defined: -port\n" + usage},
      {{"-x", "-h"}, 2, "flag provided but not defined: -x\n" + usage},
      {{"---x"}, 2, "bad flag syntax: ---x\n" + usage},
      {{"-=x"}, 2, "bad flag syntax: -=x\n" + usage},
      {{"--=x"}, 2, "bad flag syntax: --=x\n" + usage},
  };
  for (const auto& c : cases) {
    // "prog" stands first so the usage line names it; the label for failure messages is the first
    // real argument.
    std::vector<const char*> argv{"prog"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    std::ostringstream err;
    auto status = server::ParseCommandLine(static_cast<int>(argv.size()), argv.data(), err);
    std::string label = argv.size() > 1 ? argv[1] : "(none)";
    EXPECT_EQ(status, c.status) << label;
    EXPECT_EQ(err.str(), c.err) << label;
  }
}

// The usage text goes on with the details given (the settings), after -h and after a refused option alike.
TEST(CommandLine, UsageCarriesTheDetails) {
  const char* help[] = {"prog", "-h"};
  std::ostringstream err;
  EXPECT_EQ(server::ParseCommandLine(2, help, err, "  QV_X=1\n"), 0);
  EXPECT_EQ(err.str(), "Usage of prog:\n  QV_X=1\n");
  const char* unknown[] = {"prog", "-x"};
  std::ostringstream refused;
  EXPECT_EQ(server::ParseCommandLine(2, unknown, refused, "  QV_X=1\n"), 2);
  EXPECT_EQ(refused.str(), "flag provided but not defined: -x\nUsage of prog:\n  QV_X=1\n");
}

}  // namespace
