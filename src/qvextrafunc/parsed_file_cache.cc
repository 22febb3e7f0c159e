#include "qvextrafunc/parsed_file_cache.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "handoff/thread_name.h"
#include "qvextrafunc/refuse_store_calls.h"

namespace qvextrafunc {
namespace {

// A change this close before a parse may share its change time with a later rewrite (the kernel stamps files with a
// clock that ticks every few milliseconds), so such a parse is trusted only this long. Far shorter than the wait
// before a replaced file is checked, so that a replacement is parsed once.
constexpr int64_t kSettleNs = 50'000'000;

// How often the cache's thread looks for idle files when no check wakes it.
constexpr int64_t kLongestSweepNs = 1'000'000'000;

int64_t SteadyNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

int64_t WallNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

int64_t Nanoseconds(std::chrono::milliseconds ms) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(ms).count();
}

}  // namespace

ParsedFileCache::ParsedFileCache(Parser parser, FileCacheLimits limits, const char* thread_name)
    : parser_(std::move(parser)),
      max_files_(std::max<size_t>(limits.max_files, 1)),
      max_weight_(limits.max_weight),
      recheck_ns_(Nanoseconds(limits.recheck_after)),
      idle_ns_(Nanoseconds(limits.idle_after)) {
  thread_ = std::thread([this, name = std::string(thread_name)] {
    handoff::NameThisThread(name);
    RunChecks();
  });
}

ParsedFileCache::~ParsedFileCache() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  work_.notify_all();
  thread_.join();
}

size_t ParsedFileCache::files() const {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

size_t ParsedFileCache::weight() const {
  std::lock_guard lock(mutex_);
  return weight_;
}

ParsedFileCache::Check ParsedFileCache::Load(const std::string& path, const Entry* known) const {
  Check check;
  check.checked_ns = SteadyNs();
  check.parsed_wall_ns = WallNs();  // before the stat: a change after it is never taken as seen
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    const int error = errno;
    if (known != nullptr && known->stamp == Stamp{} && !known->file->value) return check;  // still missing
    auto missing = std::make_shared<ParsedFile>();
    missing->error = "open " + path + ": " + std::strerror(error);
    check.file = std::move(missing);
    return check;
  }
  check.stamp =
      Stamp{static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino), static_cast<uint64_t>(info.st_size),
            static_cast<int64_t>(info.st_ctim.tv_sec) * 1'000'000'000 + info.st_ctim.tv_nsec};
  const bool trusted = known != nullptr && known->stamp == check.stamp &&
                       (known->parsed_wall_ns - check.stamp.changed_ns > kSettleNs ||
                        check.parsed_wall_ns - known->parsed_wall_ns < kSettleNs);
  if (trusted) return check;
  check.file = std::make_shared<const ParsedFile>(parser_(path));
  parses_.fetch_add(1, std::memory_order_relaxed);
  return check;
}

void ParsedFileCache::Install(Entry& entry, Check check) const {
  entry.checked_ns = check.checked_ns;
  entry.stamp = check.stamp;
  if (!check.file) return;
  if (entry.file) weight_ -= entry.file->weight;
  weight_ += check.file->weight;
  entry.file = std::move(check.file);
  entry.parsed_wall_ns = check.parsed_wall_ns;
}

void ParsedFileCache::Evict(const std::string& keep) const {
  while (entries_.size() > max_files_ || weight_ > max_weight_) {
    auto oldest = entries_.end();
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
      if (!it->second.file || it->first == keep) continue;  // a first parse in progress has its waiters
      if (oldest == entries_.end() || it->second.used_ns < oldest->second.used_ns) oldest = it;
    }
    if (oldest == entries_.end()) return;
    weight_ -= oldest->second.file->weight;
    entries_.erase(oldest);
  }
}

void ParsedFileCache::DropIdle(int64_t now) const {
  for (auto it = entries_.begin(); it != entries_.end();) {
    if (it->second.file && now - it->second.used_ns > idle_ns_) {
      weight_ -= it->second.file->weight;
      it = entries_.erase(it);
    } else {
      ++it;
    }
  }
}

std::shared_ptr<const ParsedFile> ParsedFileCache::Get(const std::string& path) const {
  const int64_t now = SteadyNs();
  std::unique_lock lock(mutex_);
  auto it = entries_.find(path);
  while (it != entries_.end()) {
    Entry& entry = it->second;
    if (entry.file) {
      entry.used_ns = now;
      if (now - entry.checked_ns >= recheck_ns_ && !entry.check_queued) {
        entry.check_queued = true;
        queue_.push_back(path);
        work_.notify_one();
      }
      return entry.file;
    }
    if (RefuseStoreCalls::RefuseHere()) return nullptr;
    loaded_.wait(lock);  // another caller is parsing it
    it = entries_.find(path);
  }
  if (RefuseStoreCalls::RefuseHere()) return nullptr;
  entries_.emplace(path, Entry{}).first->second.used_ns = now;  // marks the parse as under way
  lock.unlock();
  Check check;
  try {
    check = Load(path, nullptr);
  } catch (...) {
    lock.lock();
    entries_.erase(path);
    loaded_.notify_all();
    throw;
  }
  lock.lock();
  Entry& entry = entries_[path];  // still there: a first parse in progress is never dropped
  Install(entry, std::move(check));
  std::shared_ptr<const ParsedFile> file = entry.file;
  Evict(path);
  loaded_.notify_all();
  return file;
}

void ParsedFileCache::RunChecks() {
  const int64_t sweep_ns = std::clamp<int64_t>(idle_ns_ / 4, 1'000'000, kLongestSweepNs);
  std::unique_lock lock(mutex_);
  int64_t swept = SteadyNs();
  while (!stop_) {
    if (queue_.empty()) work_.wait_for(lock, std::chrono::nanoseconds(sweep_ns));
    if (const int64_t now = SteadyNs(); now - swept >= sweep_ns) {
      DropIdle(now);
      swept = now;
    }
    if (stop_ || queue_.empty()) continue;
    const std::string path = std::move(queue_.front());
    queue_.pop_front();
    auto it = entries_.find(path);
    if (it == entries_.end() || !it->second.file) continue;
    const Entry known = it->second;
    lock.unlock();
    Check check;
    bool checked = true;
    try {
      check = Load(path, &known);
    } catch (...) {  // only memory can fail here: the kept copy stays and is checked again later
      checked = false;
    }
    lock.lock();
    it = entries_.find(path);
    if (it == entries_.end()) continue;  // dropped meanwhile
    it->second.check_queued = false;
    if (!checked) continue;
    Install(it->second, std::move(check));
    Evict(path);
  }
}

}  // namespace qvextrafunc
