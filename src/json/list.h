// List<T>: a JSON array member that keeps "absent" apart from "present but empty".
//
// A default-made list is absent. Adding an element, or MarkPresent(), makes it present; a present list stays
// present when it is emptied again. Encoding writes an absent list as null (when the member is always written)
// and a present empty one as []; both count as empty for members that are left out when empty.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <utility>
#include <vector>

namespace qvjson {

template <typename T>
class List {
 public:
  using value_type = T;
  using iterator = typename std::vector<T>::iterator;
  using const_iterator = typename std::vector<T>::const_iterator;

  List() = default;
  List(std::initializer_list<T> items) : items_(items), present_(true) {}
  explicit List(std::vector<T> items) : items_(std::move(items)), present_(true) {}

  // A present list without elements: written as [] where an absent one is written as null.
  static List Empty() {
    List list;
    list.present_ = true;
    return list;
  }

  bool present() const { return present_; }
  bool absent() const { return !present_; }
  void MarkPresent() { present_ = true; }
  // Back to absent, without elements.
  void Reset() {
    items_.clear();
    present_ = false;
  }

  std::vector<T>& items() { return items_; }
  const std::vector<T>& items() const { return items_; }

  size_t size() const { return items_.size(); }
  bool empty() const { return items_.empty(); }
  T& operator[](size_t i) { return items_[i]; }
  const T& operator[](size_t i) const { return items_[i]; }
  T& front() { return items_.front(); }
  const T& front() const { return items_.front(); }
  T& back() { return items_.back(); }
  const T& back() const { return items_.back(); }
  iterator begin() { return items_.begin(); }
  iterator end() { return items_.end(); }
  const_iterator begin() const { return items_.begin(); }
  const_iterator end() const { return items_.end(); }

  void push_back(const T& value) {
    present_ = true;
    items_.push_back(value);
  }
  void push_back(T&& value) {
    present_ = true;
    items_.push_back(std::move(value));
  }
  template <typename... Args>
  T& emplace_back(Args&&... args) {
    present_ = true;
    return items_.emplace_back(std::forward<Args>(args)...);
  }
  void reserve(size_t n) { items_.reserve(n); }
  // Removes the elements; the list stays present.
  void clear() { items_.clear(); }

  friend bool operator==(const List& a, const List& b) = default;

 private:
  std::vector<T> items_;
  bool present_ = false;
};

}  // namespace qvjson
