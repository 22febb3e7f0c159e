#include "settings/settings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace settings {
namespace {

TEST(SettingsTest, FoldersMustBeAbsolute) {
  for (const char* name : {"QV_SEGMENT_DIR", "QV_ADSTXT_DIR", "QV_APP_ADSTXT_DIR"}) {
    SCOPED_TRACE(name);
    Settings loaded;
    std::string error;
    setenv(name, "/srv/files", 1);
    ASSERT_TRUE(LoadFromEnvironment(loaded, error)) << error;
    setenv(name, "srv/files", 1);
    EXPECT_FALSE(LoadFromEnvironment(loaded, error));
    EXPECT_NE(error.find(name), std::string::npos) << error;
    unsetenv(name);
  }
  Settings loaded;
  std::string error;
  setenv("QV_ADSTXT_DIR", "/srv/adstxt", 1);
  ASSERT_TRUE(LoadFromEnvironment(loaded, error));
  EXPECT_EQ(loaded.files.adstxt_dir, "/srv/adstxt");
  unsetenv("QV_ADSTXT_DIR");
}

}  // namespace
}  // namespace settings
