#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

#include "sim/demo_wait.h"

namespace vpdiag {

// The tester's end is a pipe: polled together with the stop event.
InputWait WaitForTesterInput(vpsim::SimLine& line, const StopEvent& stop) {
    for (;;) {
        // Bytes an adapter holds back are handed on when due: wake for them.
        int timeout = -1;
        try {
            line.TesterDeliverDue();
            if (auto next = line.TesterNextArrival()) {
                const auto left = std::chrono::ceil<std::chrono::milliseconds>(
                    *next - std::chrono::steady_clock::now());
                timeout = static_cast<int>(std::max<long long>(0, left.count()));
            }
        } catch (...) {
            return InputWait::kFailed;
        }
        pollfd fds[2] = {{static_cast<int>(stop.Native()), POLLIN, 0},
                         {line.TesterRxFd(), POLLIN, 0}};
        const int r = ::poll(fds, 2, timeout);
        if (r < 0) {
            if (errno == EINTR) continue;
            return InputWait::kFailed;
        }
        if (r == 0) continue;
        if (fds[0].revents != 0) return InputWait::kStopped;
        if (fds[1].revents & (POLLHUP | POLLERR | POLLNVAL)) return InputWait::kHungUp;
        return InputWait::kInput;
    }
}

}  // namespace vpdiag
