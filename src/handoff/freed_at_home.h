// Objects freed at home, on the thread that made them, whichever thread is done with them.
//
// A request's records are made on its I/O thread and end on a writer thread. glibc gives a freed block back to the
// arena of the thread that allocated it, under that arena's lock, so a writer freeing a large block (a record's
// BSON, an answer's JSON) takes the I/O thread's arena lock from under it: under load both sides end up sleeping
// on that lock and waking each other. Such an object derives from FreedAtHome, and the thread done with it calls
// Free: the object goes back to the thread that made it, which frees it the next time it makes another
// FreedAtHome. No thread is woken for it; what waits is bounded by what that thread has in flight.
//
//   class Record : public handoff::FreedAtHome { ... };     // made on the I/O thread
//   handoff::FreedAtHome::Free(std::move(record));          // on the writer thread, once done with it
//
// An object is freed at once when Free is called on its own thread or once that thread has ended. What an object
// holds that its thread waits for (a hold on a request, a callback into a loop) is best let go of before Free: it
// stays alive until its thread makes the next FreedAtHome.
#pragma once

#include <memory>

namespace handoff {

class FreedAtHome {
 public:
  // Its home is this thread, which frees here what came back to it since it last made one.
  FreedAtHome();
  FreedAtHome(const FreedAtHome&) = delete;
  FreedAtHome& operator=(const FreedAtHome&) = delete;
  virtual ~FreedAtHome();

  // Frees `object` on the thread that made it: here at once when that is this thread or it has ended, else the
  // next time that thread makes a FreedAtHome. Safe from any thread.
  static void Free(std::unique_ptr<FreedAtHome> object);

  class Home;  // one per thread that made one (freed_at_home.cc)

 private:
  std::shared_ptr<Home> home_;
};

}  // namespace handoff
