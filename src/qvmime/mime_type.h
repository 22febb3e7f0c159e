// The banner storage type that a request's MIME list asks for.
#pragma once

#include <string>
#include <string_view>

#include "json/list.h"

namespace qvmime {

// One of the storage type words "txt", "html", "web" and "NULL" ("NULL": no MIME type was named, so no storage
// condition applies). Only Mime_type makes one, so a storage type is always one of these fixed words and may be
// written into a statement's text.
class StorageType {
 public:
  std::string_view text() const { return text_; }
  // The request named no MIME type.
  bool is_null() const { return text_ == "NULL"; }

 private:
  friend StorageType Mime_type(const qvjson::List<std::string>& mimes);
  constexpr explicit StorageType(std::string_view text) : text_(text) {}
  std::string_view text_;
};

// "NULL" for an empty list; else by the first element alone, compared exactly: "text/plain" gives "txt",
// "text/html" gives "html", and every other text (the image types included) gives "web".
StorageType Mime_type(const qvjson::List<std::string>& mimes);

}  // namespace qvmime
