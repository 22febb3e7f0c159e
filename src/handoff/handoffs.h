// How a bid request crosses the bidder's threads, and which piece of this package carries each hand-off. This
// header holds no code: it is the map of the package. The package sits below the logger (whose writer thread is
// one of its flushers) and every store; it includes nothing of the bidder's own.
//
//  I/O thread (qv-io-N)       request writer (qv-mongo-req)   worker (qv-work-N)      after-answer writers
//  ---------------------      -----------------------------   ------------------      --------------------
//  decode, check, first
//  half of the pipeline
//    | request record, put off
//    | to the loop round's end
//    | (round_end.h)
//    +----------------------> one group of records
//                             (grouped_calls.h); the
//                             records' cookie-sync GETs
//                             ride along (ride_along.h):
//                             GETs out, insert, replies in
//    <----------------------- each record's `then` posts
//  try the second half here,  the attempt to its loop
//  store calls refused
//  (qvextrafunc/refuse_store_calls.h)
//    | it would wait for a store ------------------------>  rest of the pipeline
//    |   (server/http/bunched_posts.h: a burst of rests     (store calls may wait)
//    |   wakes a worker per bunch; the I/O thread sheds       |
//    |   what waits too long, server/http/queue_deadlines.h)  |
//    <--------------------------------------------------------+ the answer, to write
//  answer written; what follows it (qvad/after_answer.h)
//    +--------------------------------------------------------------------------> response writer
//                                                                                 (qv-mongo-resp):
//    <-- each record freed on the thread that made it (freed_at_home.h) --------- batches, inserts
//                                                                                 (batch_flusher.h), then
//                                                                                 the answer map's line
//                                                                                   |
//                                                                                 log writer (qv-log):
//                                                                                 lines in batches
//                                                                                 (batch_flusher.h,
//                                                                                 qvlogger/line_writer.h)
//
// A request whose exchange account is not known yet runs its whole pipeline on a worker: its record goes to the
// same request writer, and the worker waits for the group's outcome, woken with the rest of its group by one
// completion (completion.h). Redis GETs that no group carries (those of a worker) go out in groups of their own
// on `qv-redis-get` (grouped_calls.h again). In steady state a bid request crosses threads twice: to the request
// writer and back.
//
// The pieces:
//   batch_flusher.h   one thread writes out, in batches, what many threads hand it (a size or a delay ends a batch)
//   grouped_calls.h   calls many threads make at once, run in groups by one thread (a group commit)
//   completion.h      one event set once and waited for by any number of threads (a group's callers)
//   ride_along.h      other stores' round trips sent just before a group's own and read just after it
//   round_end.h       work put off until the handlers ready in an event loop now have run
//   freed_at_home.h   objects freed on the thread that made them, whichever thread is done with them
//   thread_name.h     names the calling thread ("qv-io-0"), so top and perf tell the threads apart
#pragma once
