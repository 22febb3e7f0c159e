/*
 * Checks that only the first MIME type decides the storage type, compared exactly: text/plain
 * gives txt, text/html gives html, anything else gives web, and an empty or Empty() list gives the
 * NULL storage type.
 */
#include "qvmime/mime_type.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(MimeTypeTest, TheFirstMimeTypeChoosesTheStorageType) {
  struct Case {
    qvjson::List<std::string> mimes;
    std::string storage;
  };
  for (const Case& c : {
           Case{{}, "NULL"},
           Case{qvjson::List<std::string>::Empty(), "NULL"},
           Case{{"text/plain", "text/html"}, "txt"},
           Case{{"text/html"}, "html"},
           Case{{"image/jpg"}, "web"},
           Case{{"image/gif", "text/plain"}, "web"},
           Case{{"Text/HTML"}, "web"},  // exact comparison
           Case{{""}, "web"},
       }) {
    qvmime::StorageType storage = qvmime::Mime_type(c.mimes);
    EXPECT_EQ(storage.text(), c.storage);
    EXPECT_EQ(storage.is_null(), c.storage == "NULL");
  }
}

}  // namespace
