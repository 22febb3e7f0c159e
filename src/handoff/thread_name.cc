#include "handoff/thread_name.h"

#include <pthread.h>

#include <string>

namespace handoff {

void NameThisThread(std::string_view name) {
  constexpr size_t kMaxName = 15;  // the kernel's limit, without the terminating zero
  const std::string kept(name.substr(0, kMaxName));
  pthread_setname_np(pthread_self(), kept.c_str());  // a name is only a label: a failure changes nothing
}

void NameThisThread(std::string_view prefix, unsigned index) {
  std::string name(prefix);
  name += std::to_string(index);
  NameThisThread(name);
}

}  // namespace handoff
