// A transport whose input can be polled on a descriptor (Linux and other
// POSIX systems): the termios device, the demo line, the tests' lines.
#pragma once

#include "port/transport.h"

namespace vpdiag {

class PollableTransport : public Transport {
  public:
    // A descriptor that polls readable (POLLIN) while bytes wait for the tester.
    virtual int RxFd() const = 0;
    // Polls RxFd together with the stop event; POLLHUP, POLLERR or POLLNVAL
    // on the line is kHungUp.
    InputWait WaitForInput(const StopEvent& stop) override;
};

}  // namespace vpdiag
