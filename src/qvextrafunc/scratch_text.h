// Texts owned by the calling thread and reused from one call to the next, for text that is built again and again
// (a record's JSON member, a member of the answer) and copied out or used up before the thread builds the next.
#pragma once

#include <cstddef>
#include <string>

namespace qvextrafunc {

// A scratch text (or document) grown past this is let go rather than kept, so that one huge request does not pin
// its memory on every thread that ever saw one.
inline constexpr size_t kKeptScratchBytes = 256 * 1024;

// An empty text of the calling thread for one use, named by the tag type `Use`: building in it costs no
// allocation once the thread has built one of that size. Valid until the thread's next call for the same use;
// each use has a text of its own, so one use may hold its text while another builds in its.
template <typename Use>
std::string& ScratchText() {
  thread_local std::string text;
  if (text.capacity() > kKeptScratchBytes) {
    std::string().swap(text);
  } else {
    text.clear();
  }
  return text;
}

}  // namespace qvextrafunc
