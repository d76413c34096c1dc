// The signal that ends the port's receive thread: set once by PortClose, seen
// by the transport's wait for input and by the thread's own checks. An eventfd
// on Linux (stop_event_posix.cpp), a manual-reset event on Windows
// (stop_event_win32.cpp).
#pragma once

#include <cstdint>

namespace vpdiag {

class StopEvent {
  public:
    // Throws SerialError(kOpen, code) when the system has none to give.
    StopEvent();
    ~StopEvent();
    StopEvent(const StopEvent&) = delete;
    StopEvent& operator=(const StopEvent&) = delete;

    void Set();
    bool IsSet() const;  // never waits
    void Wait() const;   // returns once Set() has been called
    // What the platform's wait takes: the eventfd, or the event's HANDLE.
    std::intptr_t Native() const { return native_; }

  private:
    std::intptr_t native_;
};

}  // namespace vpdiag
