// The candidate list: the one currency between the stages of a bid pipeline.
//
// Ordered as the search produced it (result-set order after its filters); every later stage keeps the relative
// order of the records it keeps. The same ad may stand in a list more than once (one private-deal copy per
// matching deal). An empty list means no candidates.
//
// The list holds shared, read-only records: it refers to records that one or more record blocks own (a list a
// search read, a list an in-process cache keeps, copies a stage changed) and keeps those blocks alive. Copying a
// list, handing a cached list out and dropping an ad cost a pointer each, never a record; a record is never
// changed once a list refers to it. A stage that must change an ad makes its own copy of that one record
// (Builder::Add) and hands on the others shared (Builder::Share).
#pragma once

#include <cstddef>
#include <deque>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <utility>
#include <vector>

#include "qvgetad/getad.h"

namespace qvgetad {

// The records a search read, in order: the block a list is made from, and the form the Redis cache holds.
using AdRecords = std::vector<GetAd>;

class CandidateList {
 public:
  // Random access over the records, in list order, each read as `const GetAd&`.
  class const_iterator {
   public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = GetAd;
    using difference_type = std::ptrdiff_t;
    using pointer = const GetAd*;
    using reference = const GetAd&;

    const_iterator() = default;
    explicit const_iterator(const GetAd* const* at) : at_(at) {}

    reference operator*() const { return **at_; }
    pointer operator->() const { return *at_; }
    reference operator[](difference_type n) const { return *at_[n]; }
    const_iterator& operator++() { return ++at_, *this; }
    const_iterator operator++(int) { return const_iterator(at_++); }
    const_iterator& operator--() { return --at_, *this; }
    const_iterator operator--(int) { return const_iterator(at_--); }
    const_iterator& operator+=(difference_type n) { return at_ += n, *this; }
    const_iterator& operator-=(difference_type n) { return at_ -= n, *this; }
    friend const_iterator operator+(const_iterator it, difference_type n) { return it += n; }
    friend const_iterator operator+(difference_type n, const_iterator it) { return it += n; }
    friend const_iterator operator-(const_iterator it, difference_type n) { return it -= n; }
    friend difference_type operator-(const_iterator a, const_iterator b) { return a.at_ - b.at_; }
    friend auto operator<=>(const_iterator, const_iterator) = default;

   private:
    const GetAd* const* at_ = nullptr;
  };
  using iterator = const_iterator;
  using value_type = GetAd;
  using size_type = size_t;
  using reference = const GetAd&;
  using const_reference = const GetAd&;

  class Builder;

  CandidateList() = default;
  // Every record of `records`, in order, without a copy; the list keeps the block alive.
  explicit CandidateList(std::shared_ptr<const AdRecords> records);
  // Takes `records` as a block of the list's own (moved in, not copied). Implicit, so that a search hands on the
  // records it read as its list.
  CandidateList(AdRecords records)  // NOLINT(google-explicit-constructor)
      : CandidateList(std::make_shared<const AdRecords>(std::move(records))) {}
  CandidateList(std::initializer_list<GetAd> records) : CandidateList(AdRecords(records)) {}

  size_t size() const { return ads_.size(); }
  bool empty() const { return ads_.empty(); }
  const GetAd& operator[](size_t i) const { return *ads_[i]; }
  const GetAd& at(size_t i) const { return *ads_.at(i); }
  const GetAd& front() const { return *ads_.front(); }
  const GetAd& back() const { return *ads_.back(); }
  const_iterator begin() const { return const_iterator(ads_.data()); }
  const_iterator end() const { return const_iterator(ads_.data() + ads_.size()); }

  // Keeps the records for which `keep(const GetAd&)` holds, in order, and drops the others (a pointer each).
  // When `keep` throws, the list holds the records kept before the failing one and the failure goes on.
  template <typename Keep>
  void KeepIf(Keep&& keep) {
    size_t kept = 0;
    try {
      for (const GetAd* ad : ads_) {
        if (keep(*ad)) ads_[kept++] = ad;
      }
    } catch (...) {
      ads_.resize(kept);
      throw;
    }
    ads_.resize(kept);
  }

  // Drops every record.
  void clear() {
    ads_.clear();
    owners_.clear();
  }

  // Record by record, by value.
  bool operator==(const CandidateList& other) const;

 private:
  std::vector<const GetAd*> ads_;
  // The blocks the records live in; usually one.
  std::vector<std::shared_ptr<const void>> owners_;
};

// Makes a list from the records of a source list, handed on shared, and records of its own (changed copies),
// in any order.
class CandidateList::Builder {
 public:
  // A list of own records only.
  Builder() = default;
  // A list that may hand on records of `source`, which must outlive the builder.
  explicit Builder(const CandidateList& source) : source_(&source) {}

  // Appends record `i` of the source itself.
  void Share(size_t i) { list_.ads_.push_back(source_->ads_[i]); }
  // Appends `ad` as a record of the list's own; it may be changed through the reference until Finish.
  GetAd& Add(GetAd ad);

  CandidateList Finish() &&;

 private:
  const CandidateList* source_ = nullptr;
  CandidateList list_;
  std::shared_ptr<std::deque<GetAd>> own_;  // a deque: appending keeps the earlier records in place
};

inline CandidateList::CandidateList(std::shared_ptr<const AdRecords> records) {
  if (!records || records->empty()) return;
  ads_.reserve(records->size());
  for (const GetAd& ad : *records) ads_.push_back(&ad);
  owners_.push_back(std::move(records));
}

inline bool CandidateList::operator==(const CandidateList& other) const {
  if (size() != other.size()) return false;
  for (size_t i = 0; i < size(); ++i) {
    if (ads_[i] != other.ads_[i] && !(*ads_[i] == *other.ads_[i])) return false;
  }
  return true;
}

inline GetAd& CandidateList::Builder::Add(GetAd ad) {
  if (!own_) own_ = std::make_shared<std::deque<GetAd>>();
  GetAd& added = own_->emplace_back(std::move(ad));
  list_.ads_.push_back(&added);
  return added;
}

inline CandidateList CandidateList::Builder::Finish() && {
  if (source_ && list_.ads_.size() > (own_ ? own_->size() : 0)) list_.owners_ = source_->owners_;
  if (own_) list_.owners_.push_back(std::move(own_));
  return std::move(list_);
}

}  // namespace qvgetad
