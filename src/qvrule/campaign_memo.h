// Tables keyed by campaign id: a flat open-addressing table from campaign id to a small value, whose
// value-initialised value means "not seen". CampaignMemo is the verdict memo of one pass over a list.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qvrule {

enum class Verdict : uint8_t { kUnseen = 0, kAccepted = 1, kRejected = 2 };

template <typename Value>
class CampaignTable {
 public:
  // Starts small (a list holds far fewer campaigns than ads) and doubles as campaigns come.
  CampaignTable() : slots_(64) {}

  Value Get(int64_t campaign) const {
    const Slot& slot = slots_[Find(campaign)];
    return slot.used ? slot.value : Value{};
  }

  void Set(int64_t campaign, Value value) {
    Slot& slot = slots_[Find(campaign)];
    if (!slot.used) {
      slot = Slot{campaign, value, true};
      if (++used_ * 2 > slots_.size()) Grow();
    } else {
      slot.value = value;
    }
  }

 private:
  struct Slot {
    int64_t campaign = 0;
    Value value{};
    bool used = false;
  };

  // The slot of `campaign`, or the free slot where it would go (linear probing; the table is never full).
  size_t Find(int64_t campaign) const {
    const size_t mask = slots_.size() - 1;
    size_t i = static_cast<size_t>(static_cast<uint64_t>(campaign) * 0x9E3779B97F4A7C15ull >> 32) & mask;
    while (slots_[i].used && slots_[i].campaign != campaign) i = (i + 1) & mask;
    return i;
  }

  void Grow() {
    std::vector<Slot> old;
    old.swap(slots_);
    slots_.resize(old.size() * 2);
    for (const Slot& slot : old) {
      if (slot.used) slots_[Find(slot.campaign)] = slot;
    }
  }

  std::vector<Slot> slots_;
  size_t used_ = 0;
};

using CampaignMemo = CampaignTable<Verdict>;

}  // namespace qvrule
