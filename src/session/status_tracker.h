// What the status line says, kept up to date from the session's events: the
// link's state and problem, the blocks and their rate, the link thread's
// scheduling. Any thread may report to it; each change calls `onChanged`.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "clock/clock.h"
#include "session/link_status.h"

namespace vpdiag {

class StatusTracker {
  public:
    // `onChanged` runs on the reporting thread and must return at once.
    explicit StatusTracker(std::function<void()> onChanged) : onChanged_(std::move(onChanged)) {}

    LinkStatus Get() const;

    void SetState(LinkStatus::State state, std::optional<LinkStatus::Problem> problem = {});
    void SetRealtime(RealtimeGrant grant);
    // The port `port` was opened.
    void Opened(const std::string& port, int modemLinesRefused = 0);
    // An opening failed with `detail` (and the system's error number `code`,
    // 0 for none); `port`, when known, is the one tried.
    void OpenFailed(std::optional<std::string> port, const std::string& detail, int code,
                    LinkStatus::State state, LinkStatus::Problem problem);
    // "Start communication": a new dialogue's counts, the wake-up going out.
    void Waking();
    void WakeFailed(const std::string& detail, int code, LinkStatus::Problem problem);
    // The unit answered the synchronisation.
    void Linked();
    // The watchdog found the block counter still.
    void Stalled();
    // After a stall without synchronisation: whether the adapter echoed.
    void NoSyncCause(bool echo);
    void BlockSent(Clock::time_point now);
    void EchoMissing();
    void ComplementWrong();

  private:
    void Changed();
    // Under mutex_.
    void SetStateLocked(LinkStatus::State state, std::optional<LinkStatus::Problem> problem);
    void ResetDialogueLocked();

    std::function<void()> onChanged_;
    mutable std::mutex mutex_;
    LinkStatus status_;                     // guarded by mutex_
    std::deque<Clock::time_point> recent_;  // times of the last blocks; guarded by mutex_
    int wrongComplements_ = 0;              // in this dialogue; guarded by mutex_
};

}  // namespace vpdiag
