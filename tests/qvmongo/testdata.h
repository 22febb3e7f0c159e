// The requests of tests/qvmongo/testdata.
#pragma once

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace qvmongo_testing {

// Reads the named file from tests/qvmongo/testdata under QV_SOURCE_DIR, or under the working
// directory when that variable is unset. A file that cannot be opened reads as an empty string.
inline std::string ReadTestData(const std::string& name) {
  const char* source_dir = std::getenv("QV_SOURCE_DIR");
  std::ifstream in(std::string(source_dir ? source_dir : ".") + "/tests/qvmongo/testdata/" + name);
  std::stringstream content;
  content << in.rdbuf();
  return content.str();
}

}  // namespace qvmongo_testing
