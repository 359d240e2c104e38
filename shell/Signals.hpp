#pragma once
// The stop requests of the process (SIGTERM from the session's service
// manager, SIGINT from Ctrl-C, SIGHUP from a closed terminal) are taken by
// one thread, so that no journal line is ever lost:
//  - during a removal job a request is only noted, and the process ends
//    normally once the job has returned (after its closing journal line);
//  - during every other job the journal is drained and the process ends at
//    once with status 128 + the signal.

namespace Signals {

// Blocks the three signals in the calling thread, which every thread started
// later inherits, and starts the waiting thread. Called first thing in main,
// before any other thread exists. A second call does nothing.
void start();

// While true, a stop request is only noted.
void setDeferred(bool deferred);

// The last signal noted while deferred, 0 when none.
int noted();

// The graphical application ends through its own orderly quit: while a
// handler is set (and requests are not deferred), a stop request calls it on
// the waiting thread instead of ending the process. nullptr removes it.
using StopHandler = void (*)(int signal);
void setStopHandler(StopHandler handler);

}  // namespace Signals
