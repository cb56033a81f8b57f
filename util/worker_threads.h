// How many threads the program's parallel reads may use: the report's read
// of the statistics store, the intake's read of the dupe store and of the
// tickets. Every result is the same whatever the count; one thread does
// all the work on the calling thread.
#pragma once

namespace util {

// FENNICK_THREADS when it holds a number from 1 (one thread) on, capped at
// 64; otherwise the machine's hardware threads, capped at 8.
unsigned workerThreads();

}  // namespace util
