// The trace's line format: one byte or event a line, readable, easy to grep,
// stable. docs/trace-format.md describes it; the parser reads it back for the
// replay. The formatter also groups the bytes into blocks and marks what
// went wrong on the line with words that start with '!'.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "trace/record.h"

namespace vpdiag::trace {

inline constexpr int kFormatVersion = 1;
// The bound the writer keeps all trace files within by default; no one trace
// is larger, and the parser reads nothing larger.
inline constexpr std::uint64_t kMaxTraceBytes = 50ull << 20;
// The latest time a line may carry, in seconds since the session began.
inline constexpr long long kMaxTraceSeconds = 1'000'000'000;

// One line of text (without its newline) and what it shows. A block line
// (`blockStart`) carries the record of the block's length byte, which follows
// on a line of its own.
struct Line {
    Record record;
    bool blockStart = false;
    std::string text;
};

// The first lines of a trace file: the format version, when and on which port.
std::string Header(std::string_view startedUtc, std::string_view port);

class Formatter {
  public:
    // The wake-up not answered by a synchronisation within `noSyncAfter` is marked.
    explicit Formatter(std::chrono::milliseconds noSyncAfter = std::chrono::milliseconds(3000));

    // Appends the lines of one record: a no-synchronisation line when one
    // became due before it, a block line when the record begins a block, then
    // the record's own line.
    void Format(const Record& r, std::vector<Line>& out);
    // No record for a while: appends the no-synchronisation line if it is due by `nowUs`.
    void Tick(std::int64_t nowUs, std::vector<Line>& out);

  private:
    void NoSyncDue(std::int64_t nowUs, std::vector<Line>& out);

    std::int64_t noSyncAfterUs_;
    std::optional<std::int64_t> wakeUs_;  // the last release of the line, while no link followed
    unsigned dialogue_ = 0;
    unsigned unitBlocks_ = 0;
    unsigned testerBlocks_ = 0;
    int unitPos_ = -1;    // position of the unit's last block byte, -1 outside a block
    int testerPos_ = -1;  // likewise for the tester's own block
    int writePos_ = -1;   // position of the byte the tester wrote last
    std::int64_t writeUs_ = 0;
    std::optional<std::uint8_t> testerCounter_;  // counter of the tester's last block
};

// A line's record; nullopt for comment and block lines. Throws
// std::invalid_argument for a line that is neither.
std::optional<Record> ParseLine(std::string_view line);

struct ParsedTrace {
    int version = 0;
    std::vector<Record> records;
};
// Throws std::runtime_error naming the file and line that cannot be read.
ParsedTrace ParseText(std::string_view text);
// Refuses what is not a regular file (a FIFO, a device: /dev/zero would be
// read without end) and a file over kMaxTraceBytes.
ParsedTrace ParseFile(const std::string& path);

}  // namespace vpdiag::trace
