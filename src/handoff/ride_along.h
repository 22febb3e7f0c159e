// A ride-along: other stores' round trips that a group thread (grouped_calls.h) sends just before its own and
// reads just after it. The request-record writer's group goes out with the cache reads its records' departing
// work starts: those reads leave from the writer thread just before its insert, and their replies, which come back
// while the insert is out, are read just after it. They cost no thread of their own: no hand-off, no wake-up, no
// second thread to wake the callers.
//
//   handoff::RideAlong ride_along;   // open on this thread: until Send, clients may board it
//   ...departing work; a client boards with what it has to send (Boarded, Board)...
//   ride_along.Send();                // every passenger sends what it gathered; no one boards after this
//   ...the group's own round trip...
//   ride_along.Collect();             // every passenger reads its replies and hands each caller its own
//
// Send and Collect run once each and in that order; the destructor does what is still to do, so no passenger's
// callers are left waiting. A passenger's Send and Collect must not throw. One opened while another boards on the
// same thread takes the boarders until its own Send.
#pragma once

#include <memory>
#include <utility>
#include <vector>

namespace handoff {

class RideAlong {
 public:
  // What one client gathered to send along: its calls, sent in one go and answered in one go.
  class Passenger {
   public:
    virtual ~Passenger() = default;
    virtual void Send() = 0;
    virtual void Collect() = 0;
  };

  RideAlong();
  RideAlong(const RideAlong&) = delete;
  RideAlong& operator=(const RideAlong&) = delete;
  ~RideAlong();

  // The RideAlong open on this thread and still boarding, or null.
  static RideAlong* Current();

  // The passenger `owner` boarded, or null.
  Passenger* Boarded(const void* owner) const;
  // Boards `passenger` for `owner` (one passenger per owner) and returns it.
  Passenger& Board(const void* owner, std::unique_ptr<Passenger> passenger);

  void Send();
  void Collect();

 private:
  std::vector<std::pair<const void*, std::unique_ptr<Passenger>>> passengers_;
  RideAlong* const outer_;  // the one this thread had open before, boarding again once this one is sent
  bool sent_ = false;
  bool collected_ = false;
};

}  // namespace handoff
