// The signals that end a program from outside, SIGINT, SIGTERM and SIGHUP, for a
// window system's loop on a POSIX system. They are taken by a thread of their
// own, so they act at any moment, not only while the loop turns: the first is
// passed on to the loop, which ends the program as closing its window does, with
// 128 + the signal's number as the exit code. Should the program not have ended
// within ending::kGrace of it (a step of its teardown that hangs), or should a
// second one come, the process ends at once with that code.
#pragma once

namespace vcl::backend::posix_signals {

// Blocks the ending signals in the calling thread, and so in every thread made
// after it, and starts the thread that takes them; once per process, the later
// calls only answer. Call it before any other thread starts (a toolkit's), so
// that none of them takes a signal. Returns a descriptor that becomes readable
// when a signal came, for the loop to watch, or -1 when there is no watch: the
// signals' default action then ends the process. An inherited "ignore" (a job
// started in the background by a script) is undone either way.
int WatchEndingSignals();

// On the loop's thread: the number of the ending signal the watch passed on, once;
// 0 when none is waiting. Never waits.
int TakeEndingSignal();

}  // namespace vcl::backend::posix_signals
