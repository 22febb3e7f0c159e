// Reading built and stored documents in tests: values by dotted path in canonical extended JSON, which names
// each value's BSON type ({"$numberInt":"7"}, {"$numberLong":"7"}, {"$numberDouble":"7.0"}, {"$binary":...}).
#pragma once

#include <bson/bson.h>
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace bson_inspect {

inline std::string Canonical(const bson_t* doc) {
  size_t length = 0;
  char* json = bson_as_canonical_extended_json(doc, &length);
  std::string text(json, length);
  bson_free(json);
  return text;
}

// The value at `path` ("device.geo.lat", "deal.deal0.1.id") in canonical extended JSON; empty when absent.
inline std::string CanonicalAt(const bson_t* doc, const std::string& path) {
  bson_iter_t iter, found;
  if (!bson_iter_init(&iter, doc) || !bson_iter_find_descendant(&iter, path.c_str(), &found)) return "";
  bson_t holder = BSON_INITIALIZER;
  bson_append_iter(&holder, "v", 1, &found);
  std::string json = Canonical(&holder);
  bson_destroy(&holder);
  // {"v" : VALUE }
  size_t begin = json.find(':') + 2;
  return json.substr(begin, json.size() - begin - 2);
}

// The keys of the document at `path` (the whole document for ""), in order.
inline std::vector<std::string> KeysAt(const bson_t* doc, const std::string& path) {
  bson_iter_t iter, child;
  std::vector<std::string> keys;
  if (!bson_iter_init(&iter, doc)) return keys;
  if (!path.empty()) {
    bson_iter_t found;
    if (!bson_iter_find_descendant(&iter, path.c_str(), &found) || !BSON_ITER_HOLDS_DOCUMENT(&found) ||
        !bson_iter_recurse(&found, &child)) {
      return keys;
    }
    iter = child;
  }
  while (bson_iter_next(&iter)) keys.emplace_back(bson_iter_key(&iter));
  return keys;
}

inline bool IsNumber(const bson_iter_t* iter) {
  return BSON_ITER_HOLDS_INT32(iter) || BSON_ITER_HOLDS_INT64(iter) || BSON_ITER_HOLDS_DOUBLE(iter);
}

inline double NumberOf(const bson_iter_t* iter) {
  if (BSON_ITER_HOLDS_DOUBLE(iter)) return bson_iter_double(iter);
  return static_cast<double>(bson_iter_as_int64(iter));
}

// The stored document holds what was sent: the same keys in the same order and the same values, numbers
// compared by value alone (the test server keeps a whole-number double as a 32-bit integer).
inline void ExpectSameDocument(bson_iter_t sent, bson_iter_t stored, const std::string& where = "") {
  for (;;) {
    bool more_sent = bson_iter_next(&sent), more_stored = bson_iter_next(&stored);
    if (!more_sent || !more_stored) {
      EXPECT_EQ(more_sent, more_stored) << "key count differs in " << where;
      return;
    }
    std::string key = where + "." + bson_iter_key(&sent);
    ASSERT_STREQ(bson_iter_key(&sent), bson_iter_key(&stored)) << where;
    if (IsNumber(&sent) && IsNumber(&stored)) {
      EXPECT_EQ(NumberOf(&sent), NumberOf(&stored)) << key;
    } else if ((BSON_ITER_HOLDS_DOCUMENT(&sent) && BSON_ITER_HOLDS_DOCUMENT(&stored)) ||
               (BSON_ITER_HOLDS_ARRAY(&sent) && BSON_ITER_HOLDS_ARRAY(&stored))) {
      bson_iter_t sent_child, stored_child;
      bson_iter_recurse(&sent, &sent_child);
      bson_iter_recurse(&stored, &stored_child);
      ExpectSameDocument(sent_child, stored_child, key);
    } else {
      bson_t a = BSON_INITIALIZER, b = BSON_INITIALIZER;
      bson_append_iter(&a, "v", 1, &sent);
      bson_append_iter(&b, "v", 1, &stored);
      EXPECT_EQ(Canonical(&a), Canonical(&b)) << key;
      bson_destroy(&a);
      bson_destroy(&b);
    }
  }
}

inline void ExpectSameDocument(const bson_t* sent, const bson_t* stored) {
  bson_iter_t a, b;
  ASSERT_TRUE(bson_iter_init(&a, sent) && bson_iter_init(&b, stored));
  ExpectSameDocument(a, b, "");
}

}  // namespace bson_inspect
