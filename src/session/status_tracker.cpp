/*
 * Keeps one status record behind a mutex and moves it through the states of a session as the port,
 * the wake-up and the block traffic report in. A report changes the record inside a locked scope
 * and calls the change callback after that scope has closed, so the callback can read the status
 * back through Get. Opened, Waking and Linked lead forward. Stalled leads back to an open port or
 * to a stalled dialogue, depending on how far the dialogue had come, and a further block lifts the
 * stall.
 */
#include "session/status_tracker.h"

#include "port/error_codes.h"

#include <chrono>

namespace vpdiag {

namespace {

// The block rate is taken over this many of the last blocks.
constexpr std::size_t kRateBlocks = 16;
// This many wrong complements in one dialogue point to the line, not to a
// stray byte.
constexpr int kWrongComplementsShown = 3;

}  // namespace

LinkStatus::Problem ProblemOfPortError(int code) {
    // The code is the platform's own (errno, or a Win32 error code): the
    // port's table for this platform tells what it means.
    switch (ClassifyPortError(code)) {
        case PortErrorKind::kPermission:
            return LinkStatus::Problem::kPermission;
        case PortErrorKind::kBusy:
            return LinkStatus::Problem::kBusy;
        case PortErrorKind::kNoDevice:
            return LinkStatus::Problem::kNoDevice;
        case PortErrorKind::kOther:
            break;
    }
    // Reached by kOther and by a kind the switch does not list, so an unknown number still shows
    // as a problem.
    return LinkStatus::Problem::kOther;
}

// Hands out a copy made under the lock, so its fields belong together even while another thread
// reports.
LinkStatus StatusTracker::Get() const {
    std::lock_guard lock(mutex_);
    return status_;
}

// Call with mutex_ released: std::mutex is not recursive, and a callback that calls Get would
// block on its own thread.
void StatusTracker::Changed() {
    if (onChanged_) onChanged_();
}

// Without a `problem` the one already shown stays. Outside kLinked the rate drops to 0, so a
// stopped dialogue shows no old figure.
void StatusTracker::SetStateLocked(LinkStatus::State state,
                                   std::optional<LinkStatus::Problem> problem) {
    status_.state = state;
    if (problem) status_.problem = *problem;
    if (state == LinkStatus::State::kClosed) status_.modemLinesRefused = 0;
    if (state != LinkStatus::State::kLinked) status_.blocksPerSecond = 0;
}

void StatusTracker::ResetDialogueLocked() {
    status_.blocks = 0;
    recent_.clear();
    wrongComplements_ = 0;
}

void StatusTracker::SetState(LinkStatus::State state, std::optional<LinkStatus::Problem> problem) {
    {
        std::lock_guard lock(mutex_);
        SetStateLocked(state, problem);
    }
    Changed();
}

void StatusTracker::SetRealtime(RealtimeGrant grant) {
    {
        std::lock_guard lock(mutex_);
        status_.realtime = grant;
    }
    Changed();
}

void StatusTracker::Opened(const std::string& port, int modemLinesRefused) {
    {
        std::lock_guard lock(mutex_);
        status_.port = port;
        status_.modemLinesRefused = modemLinesRefused;
        status_.detail.clear();
        status_.detailCode = 0;
        SetStateLocked(LinkStatus::State::kOpen, LinkStatus::Problem::kNone);
    }
    Changed();
}

void StatusTracker::OpenFailed(std::optional<std::string> port, const std::string& detail, int code,
                               LinkStatus::State state, LinkStatus::Problem problem) {
    {
        std::lock_guard lock(mutex_);
        // An unknown port leaves the name shown before.
        if (port) status_.port = *port;
        status_.detail = detail;
        status_.detailCode = code;
        SetStateLocked(state, problem);
    }
    Changed();
}

void StatusTracker::Waking() {
    {
        std::lock_guard lock(mutex_);
        status_.problem = LinkStatus::Problem::kNone;
        ResetDialogueLocked();
        SetStateLocked(LinkStatus::State::kWaking, std::nullopt);
    }
    Changed();
}

void StatusTracker::WakeFailed(const std::string& detail, int code, LinkStatus::Problem problem) {
    {
        std::lock_guard lock(mutex_);
        status_.detail = detail;
        status_.detailCode = code;
        SetStateLocked(LinkStatus::State::kOpen, problem);
    }
    Changed();
}

void StatusTracker::Linked() {
    {
        std::lock_guard lock(mutex_);
        ResetDialogueLocked();
        // The unit's answer disproves these three findings; another problem, such as a missing
        // echo, stays shown.
        if (status_.problem == LinkStatus::Problem::kNoSync ||
            status_.problem == LinkStatus::Problem::kNoWake ||
            status_.problem == LinkStatus::Problem::kNoPower)
            status_.problem = LinkStatus::Problem::kNone;
        SetStateLocked(LinkStatus::State::kLinked, std::nullopt);
    }
    Changed();
}

void StatusTracker::Stalled() {
    {
        std::lock_guard lock(mutex_);
        // A still counter before synchronisation means that no dialogue began, so the port counts
        // as open again; after it, the dialogue itself broke off.
        if (status_.state == LinkStatus::State::kWaitingSync) {
            SetStateLocked(LinkStatus::State::kOpen, LinkStatus::Problem::kNoSync);
        } else if (status_.state == LinkStatus::State::kLinked) {
            SetStateLocked(LinkStatus::State::kStalled, std::nullopt);
        } else {
            return;
        }
    }
    Changed();
}

void StatusTracker::NoSyncCause(bool echo) {
    {
        std::lock_guard lock(mutex_);
        // Refines kNoSync alone: if another report has replaced that problem meanwhile, the late
        // finding is dropped.
        if (status_.problem != LinkStatus::Problem::kNoSync) return;
        status_.problem = echo ? LinkStatus::Problem::kNoWake : LinkStatus::Problem::kNoPower;
    }
    Changed();
}

void StatusTracker::BlockSent(Clock::time_point now) {
    {
        std::lock_guard lock(mutex_);
        ++status_.blocks;
        recent_.push_back(now);
        if (recent_.size() > kRateBlocks) recent_.pop_front();
        if (recent_.size() >= 2) {
            const double seconds =
                std::chrono::duration<double>(recent_.back() - recent_.front()).count();
            // Sixteen times span fifteen gaps: blocks 40 ms apart give 15 / 0.6 s = 25 per second.
            // Equal times would divide by zero, so the former rate stays.
            if (seconds > 0) status_.blocksPerSecond = double(recent_.size() - 1) / seconds;
        }
        if (status_.state == LinkStatus::State::kStalled)
            status_.state = LinkStatus::State::kLinked;
    }
    Changed();
}

void StatusTracker::EchoMissing() {
    {
        std::lock_guard lock(mutex_);
        status_.problem = LinkStatus::Problem::kNoEcho;
    }
    Changed();
}

void StatusTracker::ComplementWrong() {
    {
        std::lock_guard lock(mutex_);
        // The increment stands first so that it counts even while another problem is shown; that
        // problem is not overwritten.
        const bool show = ++wrongComplements_ >= kWrongComplementsShown &&
                          status_.problem == LinkStatus::Problem::kNone;
        if (!show) return;
        status_.problem = LinkStatus::Problem::kComplementsWrong;
    }
    Changed();
}

}  // namespace vpdiag
