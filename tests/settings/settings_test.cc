/*
 * Tests loading settings from the environment and the usage text of their defaults. Each test sets
 * variables with setenv, loads a fresh Settings, then unsets what it set, so later cases and tests
 * start from the built-in values.
 */
#include "settings/settings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace settings {
namespace {

TEST(SettingsTest, FoldersMustBeAbsolute) {
  // Each folder variable is tried alone and unset at the end of its pass, so the next name is
  // checked with the others at their defaults.
  for (const char* name : {"QV_SEGMENT_DIR", "QV_ADSTXT_DIR", "QV_APP_ADSTXT_DIR"}) {
    SCOPED_TRACE(name);
    Settings loaded;
    std::string error;
    setenv(name, "/srv/files", 1);
    ASSERT_TRUE(LoadFromEnvironment(loaded, error)) << error;
    // A relative path must fail the load, and the error must name the variable.
    setenv(name, "srv/files", 1);
    EXPECT_FALSE(LoadFromEnvironment(loaded, error));
    EXPECT_NE(error.find(name), std::string::npos) << error;
    unsetenv(name);
  }
  // An accepted absolute folder is kept as given in files.adstxt_dir.
  Settings loaded;
  std::string error;
  setenv("QV_ADSTXT_DIR", "/srv/adstxt", 1);
  ASSERT_TRUE(LoadFromEnvironment(loaded, error));
  EXPECT_EQ(loaded.files.adstxt_dir, "/srv/adstxt");
  unsetenv("QV_ADSTXT_DIR");
}

// The port of our own URLs follows the listening port unless set itself.
TEST(SettingsTest, PublicPortDefaultsToTheListeningPort) {
  struct Case {
    const char* listen;
    const char* public_port;
    uint16_t expected;
  } cases[] = {{nullptr, nullptr, 8080}, {"9000", nullptr, 9000}, {"9000", "443", 443}, {nullptr, "8443", 8443}};
  for (const auto& c : cases) {
    // Each case sets or clears both variables, so no value carries over from the case before. For
    // example, {nullptr, "8443"} leaves the listening port at its default 8080 but expects 8443.
    c.listen ? setenv("QV_LISTEN_PORT", c.listen, 1) : unsetenv("QV_LISTEN_PORT");
    c.public_port ? setenv("QV_PUBLIC_PORT", c.public_port, 1) : unsetenv("QV_PUBLIC_PORT");
    Settings loaded;
    std::string error;
    ASSERT_TRUE(LoadFromEnvironment(loaded, error)) << error;
    EXPECT_EQ(loaded.server.public_port, c.expected)
        << (c.listen ? c.listen : "-") << " " << (c.public_port ? c.public_port : "-");
  }
  // Zero is refused as a public port, and the error names the variable.
  setenv("QV_PUBLIC_PORT", "0", 1);
  Settings loaded;
  std::string error;
  EXPECT_FALSE(LoadFromEnvironment(loaded, error));
  EXPECT_NE(error.find("QV_PUBLIC_PORT"), std::string::npos);
  unsetenv("QV_PUBLIC_PORT");
  unsetenv("QV_LISTEN_PORT");
}

// The usage text lists every setting with its built-in value, whatever the environment holds, and no secret.
TEST(SettingsTest, DefaultsListNamesEverySettingWithoutSecrets) {
  setenv("QV_MYSQL_PASSWORD", "secret-in-the-environment", 1);
  setenv("QV_LISTEN_PORT", "9999", 1);
  // The text is taken while the environment holds a password and a port. Both are unset at once so
  // later tests do not see them.
  const std::string text = DescribeDefaults();
  unsetenv("QV_MYSQL_PASSWORD");
  unsetenv("QV_LISTEN_PORT");
  for (const char* line :
       {"  QV_WORKSPACE=$HOME/tavelund_workspace", "  QV_LISTEN_PORT=8080\n", "  QV_PUBLIC_PORT=$QV_LISTEN_PORT\n",
        "  QV_CERT_FILE=/etc/ssl/velmorassl/velmora.pem\n", "  QV_MYSQL_USER=Tavelund_DSP\n",
        "  QV_MYSQL_PASSWORD (secret, no default)\n", "  QV_NOTICE_SECRET (secret, no default)\n",
        "  QV_MONGO_TIMEOUT_MS=1000\n", "  QV_CATEGORY_URL=https://iabtechlab.com/iab-content-taxonomy/\n"}) {
    EXPECT_NE(text.find(line), std::string::npos) << line;
  }
  EXPECT_EQ(text.find("secret-in-the-environment"), std::string::npos);
  EXPECT_EQ(text.find("9999"), std::string::npos);
}

}  // namespace
}  // namespace settings
