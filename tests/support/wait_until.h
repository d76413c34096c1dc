// Waiting on a condition in the tests that follow the line in real time. The
// guard only keeps a broken run from hanging; it measures nothing.
#pragma once

#include <chrono>
#include <thread>

namespace vpdiag::testing {

inline constexpr std::chrono::seconds kHangGuard{20};

// True as soon as `done` holds; false when the guard ran out first.
template <class Pred>
bool WaitUntil(Pred done, std::chrono::milliseconds guard = kHangGuard) {
    const auto end = std::chrono::steady_clock::now() + guard;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

}  // namespace vpdiag::testing
