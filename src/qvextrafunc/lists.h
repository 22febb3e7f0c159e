// List helpers shared by the pipelines, the ad searches, the rule engine and the VAST builders.
#pragma once

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "qvlogger/text_form.h"

namespace qvextrafunc {
namespace detail {

template <typename T>
struct IsList : std::false_type {};
template <typename T, typename A>
struct IsList<std::vector<T, A>> : std::true_type {};

template <typename T>
struct IsOptional : std::false_type {};
template <typename T>
struct IsOptional<std::optional<T>> : std::true_type {};

// The kind a value is compared as: every spelling of a text (literal, std::string, string_view) is one kind;
// everything else is its own type, so an int64_t 5 is neither the text "5" nor an int 5.
template <typename T>
using ValueKind =
    std::conditional_t<std::is_convertible_v<const T&, std::string_view>, std::string_view, std::remove_cvref_t<T>>;

}  // namespace detail

// Whether `list` is a list holding an element of the same kind as `value` and equal to it (nested lists compare
// element by element). A `list` that is no list, or an absent one, holds nothing. The search stops at the first
// equal element.
template <typename Value, typename List>
bool In_array(const Value& value, const List& list) {
  if constexpr (detail::IsList<List>::value) {
    using Element = typename List::value_type;
    using Kind = detail::ValueKind<Value>;
    if constexpr (std::is_same_v<Kind, detail::ValueKind<Element>>) {
      const Kind wanted(value);
      return std::any_of(list.begin(), list.end(), [&](const Element& element) { return Kind(element) == wanted; });
    } else {
      return false;
    }
  } else if constexpr (detail::IsOptional<List>::value) {
    return list.has_value() && In_array(value, *list);
  } else {
    return false;
  }
}

// The list without later repeats: the first occurrence of every element stays, in input order.
template <typename T>
std::vector<T> RemoveDuplicates(const std::vector<T>& list) {
  std::vector<T> kept;
  kept.reserve(list.size());
  for (const T& element : list) {
    if (std::find(kept.begin(), kept.end(), element) == kept.end()) kept.push_back(element);
  }
  return kept;
}

// The list's text form ("[" + elements joined by blanks + "]") with every blank replaced by `delim` and the
// brackets at both ends removed: {"USD", "EUR"} with "," gives "USD,EUR"; blanks inside elements are replaced
// too, and the brackets of nested lists stay.
template <typename T>
std::string ArrayToString(const std::vector<T>& list, std::string_view delim) {
  return qvlogger::ListText(list, delim);
}

// True when both lists are absent, or both are present with equal texts (exact, case-sensitive) at every
// position; false when only one is absent or they differ in length or at some position.
bool CheckEqual(const std::optional<std::vector<std::string>>& a, const std::optional<std::vector<std::string>>& b);

}  // namespace qvextrafunc
