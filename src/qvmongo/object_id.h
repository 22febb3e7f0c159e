// MongoDB object ids.
#pragma once

#include <bson/bson.h>

#include <string>
#include <string_view>

namespace qvmongo {

class ObjectId {
 public:
  // The empty id (all zero), what a failed save hands back.
  ObjectId() = default;
  explicit ObjectId(const bson_oid_t& oid) : oid_(oid) {}

  // A fresh id, unique across threads and processes.
  static ObjectId New() {
    ObjectId id;
    bson_oid_init(&id.oid_, Context());
    return id;
  }

  // The 24 lower-case hexadecimal digits.
  std::string Hex() const {
    char text[25];
    bson_oid_to_string(&oid_, text);
    return std::string(text, 24);
  }

  bool empty() const { return bson_oid_equal(&oid_, &kZero); }
  const bson_oid_t& oid() const { return oid_; }

  friend bool operator==(const ObjectId& a, const ObjectId& b) { return bson_oid_equal(&a.oid_, &b.oid_); }

 private:
  // The library's default context asks the system for the process id on every id (two system calls per bid
  // request), to notice a fork; the bidder never forks, so its context takes the id once, when it is made.
  static bson_context_t* Context() {
    static bson_context_t* const context = bson_context_new(BSON_CONTEXT_NONE);
    return context;
  }

  static constexpr bson_oid_t kZero{};
  bson_oid_t oid_{};
};

// Stored form (bson_form.h): a BSON ObjectId.
inline bool BsonAppend(bson_t* doc, std::string_view key, const ObjectId& id) {
  return bson_append_oid(doc, key.data(), static_cast<int>(key.size()), &id.oid());
}

}  // namespace qvmongo
