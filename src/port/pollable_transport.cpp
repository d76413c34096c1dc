#include "port/pollable_transport.h"

#include <poll.h>

#include <cerrno>

#include "port/stop_event.h"

namespace vpdiag {

InputWait PollableTransport::WaitForInput(const StopEvent& stop) {
    for (;;) {
        pollfd fds[2] = {{static_cast<int>(stop.Native()), POLLIN, 0}, {RxFd(), POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return InputWait::kFailed;
        }
        if (fds[0].revents != 0) return InputWait::kStopped;
        // The adapter was pulled out, or the other side of the line went away.
        if (fds[1].revents & (POLLHUP | POLLERR | POLLNVAL)) return InputWait::kHungUp;
        return InputWait::kInput;
    }
}

}  // namespace vpdiag
