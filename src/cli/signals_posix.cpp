// SIGINT and SIGTERM through a signalfd: blocked in every thread (the port's
// and the trace's inherit the mask), read on a thread of their own, which
// hands each over to the loop, where closing the port and flushing the files
// is safe. SIGPIPE is ignored: EPIPE is an output error like any other.
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <thread>

#include "cli/stop_signals.h"

namespace vpdiag::cli {

namespace {

class PosixStopSignals final : public StopSignals {
  public:
    PosixStopSignals(int signalFd, int quitFd, std::function<void()> onStop)
        : signalFd_(signalFd),
          quitFd_(quitFd),
          thread_([this, onStop = std::move(onStop)] { Watch(onStop); }) {}

    ~PosixStopSignals() override {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(quitFd_, &one, sizeof one);
        thread_.join();
        ::close(signalFd_);
        ::close(quitFd_);
    }

  private:
    void Watch(const std::function<void()>& onStop) {
        for (;;) {
            pollfd fds[2] = {{signalFd_, POLLIN, 0}, {quitFd_, POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0) {
                if (errno == EINTR) continue;
                return;
            }
            if (fds[1].revents) return;
            signalfd_siginfo info;
            if (::read(signalFd_, &info, sizeof info) == static_cast<ssize_t>(sizeof info))
                onStop();
        }
    }

    int signalFd_;
    int quitFd_;
    std::thread thread_;  // last: starts once the descriptors are set
};

}  // namespace

std::unique_ptr<StopSignals> WatchStopSignals(std::function<void()> onStop, std::string* error) {
    std::signal(SIGPIPE, SIG_IGN);
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGINT);
    sigaddset(&stop, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);
    const int signalFd = ::signalfd(-1, &stop, SFD_CLOEXEC | SFD_NONBLOCK);
    if (signalFd < 0) {
        if (error) *error = std::string("signalfd: ") + std::strerror(errno);
        return nullptr;
    }
    const int quitFd = ::eventfd(0, EFD_CLOEXEC);
    if (quitFd < 0) {
        if (error) *error = std::string("eventfd: ") + std::strerror(errno);
        ::close(signalFd);
        return nullptr;
    }
    return std::make_unique<PosixStopSignals>(signalFd, quitFd, std::move(onStop));
}

}  // namespace vpdiag::cli
