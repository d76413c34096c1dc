// Trace lines on their way from the writer thread to a window's UI thread:
// the writer adds each batch and posts one drain while none is pending; the
// UI thread takes everything that came at once. The writer never waits for
// the window.
#pragma once

#include <mutex>
#include <utility>
#include <vector>

#include "trace/format.h"

namespace vpdiag::trace {

class LineQueue {
  public:
    // Writer thread: true when the caller must post a drain.
    bool Put(const std::vector<Line>& lines) {
        std::lock_guard lock(mutex_);
        pending_.insert(pending_.end(), lines.begin(), lines.end());
        if (drainPosted_) return false;
        drainPosted_ = true;
        return true;
    }
    // The post failed: the next Put posts again.
    void PostFailed() {
        std::lock_guard lock(mutex_);
        drainPosted_ = false;
    }
    // UI thread: every line that came since the last drain.
    std::vector<Line> Take() {
        std::lock_guard lock(mutex_);
        drainPosted_ = false;
        return std::exchange(pending_, {});
    }

  private:
    std::mutex mutex_;
    std::vector<Line> pending_;
    bool drainPosted_ = false;
};

}  // namespace vpdiag::trace
