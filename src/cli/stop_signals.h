// The command line's one seam for the signals that end a command: Ctrl-C
// and a polite kill (SIGINT, SIGTERM on POSIX; the console's control events
// on Windows). signals_posix.cpp or its Windows twin, picked by CMake.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace vpdiag::cli {

class StopSignals {
  public:
    virtual ~StopSignals() = default;
};

// Call before any other thread starts (threads inherit what this sets up).
// `onStop` runs on a thread of the seam's own, never inside a signal
// handler, once for each signal; it must return at once (post to the loop).
// A write to a closed pipe fails with its error (EPIPE) rather than ending
// the program, so that the report and the history are still written.
// Null on failure, with `error` saying why.
std::unique_ptr<StopSignals> WatchStopSignals(std::function<void()> onStop, std::string* error);

}  // namespace vpdiag::cli
