// List helpers shared by the pipelines, the ad searches, the rule engine and the VAST builders.
//
// A list is any sequence of elements other than a text: std::vector, the models' qvjson::List (which keeps an
// absent list apart from an empty one), arrays and spans all work alike. A std::optional around a list stands
// for a list that may be absent. An argument that is neither a list nor a maybe-absent list is a single value:
// In_array answers false for it, and the other helpers do not compile with it.
#pragma once

#include <algorithm>
#include <concepts>
#include <iterator>
#include <optional>
#include <ranges>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "qvlogger/text_form.h"

namespace qvextrafunc {

// A sequence of elements that is not a text (a text is one value, never a list of characters).
template <typename T>
concept ListLike = std::ranges::forward_range<const T> && !std::is_convertible_v<const T&, std::string_view>;

namespace detail {

template <typename T>
struct IsOptional : std::false_type {};
template <typename T>
struct IsOptional<std::optional<T>> : std::true_type {};

// A list, or a std::optional holding one.
template <typename T>
concept MaybeAbsentList = ListLike<T> ||(IsOptional<T>::value&& ListLike<typename T::value_type>);

// Whether the list is there: an empty optional, and a qvjson::List never given, are absent.
template <MaybeAbsentList L>
bool Present(const L& list) {
  if constexpr (IsOptional<L>::value) {
    return list.has_value() && Present(*list);
  } else if constexpr (requires {
                         { list.present() } -> std::convertible_to<bool>;
                       }) {
    return list.present();
  } else {
    return true;
  }
}

// The list itself, out of its optional; only for a present list.
template <MaybeAbsentList L>
const auto& Items(const L& list) {
  if constexpr (IsOptional<L>::value) {
    return *list;
  } else {
    return list;
  }
}

// The kind a value is compared as: every spelling of a text (literal, std::string, string_view) is one kind;
// everything else is its own type, so an int64_t 5 is neither the text "5" nor an int 5.
template <typename T>
using ValueKind =
    std::conditional_t<std::is_convertible_v<const T&, std::string_view>, std::string_view, std::remove_cvref_t<T>>;

// The text form of a list, "[a b c]", nested lists included.
template <ListLike L>
void AppendListText(std::string& out, const L& list) {
  out += '[';
  bool first = true;
  for (const auto& element : list) {
    if (!first) out += ' ';
    first = false;
    if constexpr (ListLike<std::remove_cvref_t<decltype(element)>>) {
      AppendListText(out, element);
    } else {
      qvlogger::AppendText(out, element);
    }
  }
  out += ']';
}

}  // namespace detail

// Whether `list` is a list holding an element of the same kind as `value` and equal to it (nested lists compare
// element by element). A `list` that is no list, or an absent one, holds nothing. The search stops at the first
// equal element.
template <typename Value, typename List>
bool In_array(const Value& value, const List& list) {
  if constexpr (detail::IsOptional<List>::value) {
    return list.has_value() && In_array(value, *list);
  } else if constexpr (ListLike<List>) {
    using Element = std::ranges::range_value_t<const List>;
    using Kind = detail::ValueKind<Value>;
    if constexpr (std::is_same_v<Kind, detail::ValueKind<Element>>) {
      const Kind wanted(value);
      return std::ranges::any_of(list, [&](const Element& element) { return Kind(element) == wanted; });
    } else {
      return false;
    }
  } else {
    return false;
  }
}

// The list without later repeats: the first occurrence of every element stays, in input order.
template <ListLike L>
std::vector<std::ranges::range_value_t<const L>> RemoveDuplicates(const L& list) {
  std::vector<std::ranges::range_value_t<const L>> kept;
  for (const auto& element : list) {
    if (std::find(kept.begin(), kept.end(), element) == kept.end()) kept.push_back(element);
  }
  return kept;
}

// The list's text form ("[" + elements joined by blanks + "]") with every blank replaced by `delim` and the
// brackets at both ends removed: {"USD", "EUR"} with "," gives "USD,EUR"; blanks inside elements are replaced
// too, and the brackets of nested lists stay.
template <ListLike L>
std::string ArrayToString(const L& list, std::string_view delim) {
  std::string text;
  detail::AppendListText(text, list);
  return qvlogger::JoinListText(text, delim);
}

// True when both lists of texts are absent, or both are present with equal texts (exact, case-sensitive) at
// every position; false when only one is absent or they differ in length or at some position. A plain vector
// is always present; a qvjson::List or a std::optional may be absent.
template <detail::MaybeAbsentList A, detail::MaybeAbsentList B>
bool CheckEqual(const A& a, const B& b) {
  const bool has_a = detail::Present(a), has_b = detail::Present(b);
  if (!has_a || !has_b) return !has_a && !has_b;
  const auto& items_a = detail::Items(a);
  const auto& items_b = detail::Items(b);
  static_assert(std::is_same_v<std::ranges::range_value_t<decltype(items_a)>, std::string> &&
                    std::is_same_v<std::ranges::range_value_t<decltype(items_b)>, std::string>,
                "CheckEqual compares lists of texts");
  return std::ranges::equal(items_a, items_b);
}

}  // namespace qvextrafunc
