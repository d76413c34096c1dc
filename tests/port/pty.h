// A pseudo-terminal standing in for the serial line: the port under test opens
// the slave by its path, the test plays the control unit on the master.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace vpdiag::test {

// Hang guard only: no test expects anything to take nearly this long.
inline constexpr std::chrono::seconds kHangGuard{20};

// Polls `done` until it holds or the hang guard runs out.
inline bool WaitUntil(const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + kHangGuard;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

class Pty {
  public:
    Pty() {
        if (::openpty(&master_, &slave_, nullptr, nullptr, nullptr) != 0) {
            throw std::runtime_error("openpty failed");
        }
        ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
        path_ = ::ttyname(slave_);
    }
    ~Pty() {
        CloseMaster();
        if (slave_ >= 0) ::close(slave_);
    }
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;

    const std::string& path() const { return path_; }
    int slave() const { return slave_; }  // the test's own descriptor of the port's terminal
    int master() const { return master_; }

    // The control unit sends.
    void Send(const std::vector<std::uint8_t>& bytes) const {
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(master_, bytes.data() + done, bytes.size() - done);
            if (n > 0) {
                done += static_cast<std::size_t>(n);
            } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
                throw std::runtime_error("write on the master failed");
            }
        }
    }

    // What the tester sent: exactly n bytes, or fewer if the hang guard runs out.
    std::vector<std::uint8_t> Receive(std::size_t n) const {
        std::vector<std::uint8_t> got;
        WaitUntil([&] {
            std::uint8_t buf[256];
            const ssize_t r = ::read(master_, buf, std::min(sizeof buf, n - got.size()));
            if (r > 0) got.insert(got.end(), buf, buf + r);
            return got.size() >= n;
        });
        return got;
    }

    // Bytes waiting on the port's side.
    std::size_t SlaveWaiting() const {
        int n = 0;
        ::ioctl(slave_, FIONREAD, &n);
        return static_cast<std::size_t>(n);
    }

    void CloseMaster() {
        if (master_ >= 0) ::close(master_);
        master_ = -1;
    }

  private:
    int master_ = -1;
    int slave_ = -1;
    std::string path_;
};

}  // namespace vpdiag::test
