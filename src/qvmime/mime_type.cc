/*
 * Maps a MIME list to its storage word by its first element alone, compared exactly, with "web" as
 * the fallback.
 */
#include "qvmime/mime_type.h"

namespace qvmime {

StorageType Mime_type(const qvjson::List<std::string>& mimes) {
  if (mimes.empty()) return StorageType("NULL");
  const std::string& first = mimes.front();
  if (first == "text/plain") return StorageType("txt");
  if (first == "text/html") return StorageType("html");
  return StorageType("web");
}

}  // namespace qvmime
