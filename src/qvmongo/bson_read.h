// Lenient reading of declared records (json/fields.h) from BSON documents, by their declared keys: for results
// of aggregations, whose values come in whatever width the server chose.
//
// A key that is missing, or that holds a value of another kind, leaves its member as it was. Integer members
// take 32- and 64-bit integers, doubles (truncated toward zero, saturated at the member's limits) and booleans;
// double members take any of these; text members take UTF-8 strings; record members take sub-documents.
#pragma once

#include <bson/bson.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <type_traits>

#include "json/fields.h"

namespace qvmongo {

template <qvjson::Record R>
void ReadBsonFields(const bson_t& document, R& record);

namespace bson_read_detail {

template <typename T>
void ReadNumber(const bson_iter_t& iter, T& out) {
  double value;
  switch (bson_iter_type(&iter)) {
    case BSON_TYPE_INT32:
      value = bson_iter_int32(&iter);
      break;
    case BSON_TYPE_INT64:
      if constexpr (std::is_integral_v<T>) {
        int64_t wide = bson_iter_int64(&iter);
        if (wide < std::numeric_limits<T>::min()) wide = std::numeric_limits<T>::min();
        if (wide > static_cast<int64_t>(std::numeric_limits<T>::max())) wide = std::numeric_limits<T>::max();
        out = static_cast<T>(wide);
        return;
      } else {
        value = static_cast<double>(bson_iter_int64(&iter));
      }
      break;
    case BSON_TYPE_DOUBLE:
      value = bson_iter_double(&iter);
      break;
    case BSON_TYPE_BOOL:
      value = bson_iter_bool(&iter) ? 1 : 0;
      break;
    default:
      return;
  }
  if constexpr (std::is_integral_v<T>) {
    if (std::isnan(value)) return;
    value = std::trunc(value);
    if (value <= static_cast<double>(std::numeric_limits<T>::min())) {
      out = std::numeric_limits<T>::min();
    } else if (value >= static_cast<double>(std::numeric_limits<T>::max())) {
      out = std::numeric_limits<T>::max();
    } else {
      out = static_cast<T>(value);
    }
  } else {
    out = static_cast<T>(value);
  }
}

template <typename T>
void ReadValue(const bson_iter_t& iter, T& out) {
  if constexpr (std::is_same_v<T, std::string>) {
    if (BSON_ITER_HOLDS_UTF8(&iter)) {
      uint32_t length = 0;
      const char* text = bson_iter_utf8(&iter, &length);
      out.assign(text, length);
    }
  } else if constexpr (std::is_arithmetic_v<T> && !std::is_same_v<T, bool>) {
    ReadNumber(iter, out);
  } else if constexpr (qvjson::Record<T>) {
    if (!BSON_ITER_HOLDS_DOCUMENT(&iter)) return;
    uint32_t length = 0;
    const uint8_t* data = nullptr;
    bson_iter_document(&iter, &length, &data);
    bson_t child;
    if (bson_init_static(&child, data, length)) ReadBsonFields(child, out);
  } else {
    static_assert(sizeof(T) == 0, "no lenient BSON reading for this member type");
  }
}

}  // namespace bson_read_detail

template <qvjson::Record R>
void ReadBsonFields(const bson_t& document, R& record) {
  qvjson::ForEachField(record, [&](const qvjson::FieldInfo& field, auto& member) {
    bson_iter_t iter;
    // Keys are compared in full: bson_iter_init_find would also match a prefix with a NUL inside the key.
    if (!bson_iter_init(&iter, &document)) return;
    while (bson_iter_next(&iter)) {
      if (bson_iter_key_len(&iter) == field.key.size() && field.key.compare(bson_iter_key(&iter)) == 0) {
        bson_read_detail::ReadValue(iter, member);
        return;
      }
    }
  });
}

}  // namespace qvmongo
