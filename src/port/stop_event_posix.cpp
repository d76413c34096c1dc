#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "port/errors.h"
#include "port/stop_event.h"

namespace vpdiag {

StopEvent::StopEvent() : native_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    if (native_ < 0) throw SerialError(serial_msg::kOpen, errno);
}

StopEvent::~StopEvent() { ::close(static_cast<int>(native_)); }

void StopEvent::Set() {
    const std::uint64_t one = 1;
    // An eventfd counter only fails to take 1 when near overflow: it is then readable anyway.
    [[maybe_unused]] const ssize_t w = ::write(static_cast<int>(native_), &one, sizeof one);
}

bool StopEvent::IsSet() const {
    pollfd p{static_cast<int>(native_), POLLIN, 0};
    return ::poll(&p, 1, 0) > 0;
}

void StopEvent::Wait() const {
    pollfd p{static_cast<int>(native_), POLLIN, 0};
    while (::poll(&p, 1, -1) <= 0) {
    }
}

}  // namespace vpdiag
