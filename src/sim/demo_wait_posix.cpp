#include <poll.h>

#include <cerrno>

#include "sim/demo_wait.h"

namespace vpdiag {

// The tester's end is a pipe: polled together with the stop event.
InputWait WaitForTesterInput(vpsim::SimLine& line, const StopEvent& stop) {
    for (;;) {
        pollfd fds[2] = {{static_cast<int>(stop.Native()), POLLIN, 0},
                         {line.TesterRxFd(), POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return InputWait::kFailed;
        }
        if (fds[0].revents != 0) return InputWait::kStopped;
        if (fds[1].revents & (POLLHUP | POLLERR | POLLNVAL)) return InputWait::kHungUp;
        return InputWait::kInput;
    }
}

}  // namespace vpdiag
