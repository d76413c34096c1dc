// A transport whose other end is the test: it records what the tester writes,
// echoes it as the K-line does, and lets a responder put the unit's answers
// into the tester's input.
#pragma once

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "kline/com_port.h"
#include "kline/transport.h"

namespace vpdiag::testing {

struct ScriptedLine {
    std::mutex mutex;
    std::deque<std::uint8_t> input;      // bytes waiting for the tester
    std::vector<std::uint8_t> written;   // everything the tester wrote
    std::vector<bool> breaks;            // PortBreak calls in order
    std::vector<std::size_t> readSizes;  // n of every Read call
    int purges = 0;
    bool echo = true;
    // Called (without the lock) after each written byte has been echoed.
    std::function<void(std::uint8_t)> onWrite;

    void Push(std::initializer_list<std::uint8_t> bytes) {
        std::lock_guard lock(mutex);
        input.insert(input.end(), bytes);
    }
    void Push(std::uint8_t b) { Push({b}); }
    std::size_t Waiting() {
        std::lock_guard lock(mutex);
        return input.size();
    }
    std::vector<std::uint8_t> Written() {
        std::lock_guard lock(mutex);
        return written;
    }
    std::size_t Reads() {
        std::lock_guard lock(mutex);
        return readSizes.size();
    }
};

class ScriptedTransport : public Transport {
  public:
    explicit ScriptedTransport(std::shared_ptr<ScriptedLine> line)
        : line_(std::move(line)), fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
    ~ScriptedTransport() override { ::close(fd_); }
    int RxFd() const override { return fd_; }
    std::size_t BytesWaiting() override { return line_->Waiting(); }
    std::size_t Read(std::uint8_t* buf, std::size_t n) override {
        std::lock_guard lock(line_->mutex);
        line_->readSizes.push_back(n);
        std::size_t got = 0;
        while (got < n && !line_->input.empty()) {
            buf[got++] = line_->input.front();
            line_->input.pop_front();
        }
        return got;
    }
    void Write(const std::uint8_t* buf, std::size_t n) override {
        for (std::size_t i = 0; i < n; ++i) {
            {
                std::lock_guard lock(line_->mutex);
                line_->written.push_back(buf[i]);
                if (line_->echo) line_->input.push_back(buf[i]);
            }
            if (line_->onWrite) line_->onWrite(buf[i]);
        }
    }
    void Purge(bool input, bool) override {
        std::lock_guard lock(line_->mutex);
        ++line_->purges;
        if (input) line_->input.clear();
    }
    void Break(bool on) override {
        std::lock_guard lock(line_->mutex);
        line_->breaks.push_back(on);
    }

  private:
    std::shared_ptr<ScriptedLine> line_;
    int fd_;
};

inline TransportFactory ScriptedFactory(std::shared_ptr<ScriptedLine> line) {
    return [line](const std::string&) { return std::make_unique<ScriptedTransport>(line); };
}

}  // namespace vpdiag::testing
