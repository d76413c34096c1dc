// The monitor's printer: each block of the dialogue as one line, gathered
// from the trace on the trace writer's thread and written out on the loop's.
//
// The writer never waits for the output: its lines go into a bounded queue
// (lines that do not fit are counted and dropped), and the loop writes only
// what the output takes at once, so that an output nobody reads holds up
// neither the trace nor Ctrl-C.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "trace/writer.h"

namespace vpdiag::cli {

class MonitorPrinter {
  public:
    // At most this much text waits for the output.
    static constexpr std::size_t kQueueBytes = 64 * 1024;

    // `wake` is called on the writer's thread when lines wait where none
    // did; it must return at once (it posts a Drain to the loop).
    MonitorPrinter(bool json, std::function<void()> wake);

    // The trace writer's listener (writer thread).
    void OnTraceLines(const std::vector<trace::Line>& lines);

    enum class Drained { kAll, kPending, kFailed };
    // On the loop's thread: writes what `out` takes now. kFailed: the
    // output failed, with the system's error in `error`.
    Drained Drain(std::FILE* out, int* error);
    // Lines dropped because the output did not keep up.
    std::size_t Dropped() const;

  private:
    void Queue(std::string line);

    const bool json_;
    std::function<void()> wake_;
    mutable std::mutex mutex_;
    std::string queued_;       // guarded by mutex_; whole lines
    std::size_t dropped_ = 0;  // guarded by mutex_
    std::string writing_;      // the loop's thread: taken from the queue, not yet written

    // The block being gathered (writer thread only).
    struct BlockInProgress {
        bool unit = false;
        int number = 0;
        std::vector<std::uint8_t> bytes;
    };
    std::optional<BlockInProgress> block_;
    int unitBlocks_ = 0;
    int testerBlocks_ = 0;
};

}  // namespace vpdiag::cli
