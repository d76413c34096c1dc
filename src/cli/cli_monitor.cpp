/*
 * Gathers trace lines into blocks on the writer's thread, formats each completed block as text or
 * JSON, and passes it through a bounded queue to the loop's thread. The mutex guards just the
 * queue and the drop count; block state belongs to the writer, the text being written to the loop.
 */
#include "cli/cli_monitor.h"

#include "cli/cli_output.h"
#include "cli/output.h"

namespace vpdiag::cli {

namespace {

// The separator comes before each byte but the first, so 03 and FC give "03 FC"; four chars hold a
// space, two digits and the terminator.
std::string HexBytes(const std::vector<std::uint8_t>& bytes) {
    std::string out;
    char b[4];
    for (std::uint8_t v : bytes) {
        std::snprintf(b, sizeof b, out.empty() ? "%02X" : " %02X", static_cast<unsigned>(v));
        out += b;
    }
    return out;
}

}  // namespace

MonitorPrinter::MonitorPrinter(bool json, std::function<void()> wake)
    : json_(json), wake_(std::move(wake)) {}

// Each block is printed once its end byte is in.
void MonitorPrinter::OnTraceLines(const std::vector<trace::Line>& lines) {
    for (const trace::Line& line : lines) {
        const trace::Record& r = line.record;
        if (r.kind == trace::Kind::kLinked) {
            // A new link restarts both numberings and discards a block cut off before its end
            // byte.
            unitBlocks_ = testerBlocks_ = 0;
            block_.reset();
            continue;
        }
        if (line.blockStart) {
            // The block's heading line; its length byte has a line of its own.
            const bool unit = r.kind == trace::Kind::kUnitByte;
            // The number is taken at the start, so a block that never ends leaves a gap in the
            // numbering.
            block_ = BlockInProgress{unit, unit ? ++unitBlocks_ : ++testerBlocks_, {}};
            continue;
        }
        if (!block_ || r.role == trace::Role::kNone || r.role == trace::Role::kSync) continue;
        const bool unitByte =
            (r.kind == trace::Kind::kUnitByte || r.kind == trace::Kind::kCounter) &&
            !(r.flags & (trace::kExtra | trace::kSwallowed));
        const bool testerByte = r.kind == trace::Kind::kTesterByte && !(r.flags & trace::kAnswer);
        // Keeps the sending side's bytes; the other side's answers within the block are left out.
        if (!(block_->unit ? unitByte : testerByte)) continue;
        block_->bytes.push_back(r.byte);
        if (r.role != trace::Role::kEnd) continue;
        std::string text;
        if (json_) {
            text = std::string("{\"from\": ") + (block_->unit ? "\"unit\"" : "\"tester\"") +
                   ", \"block\": " + std::to_string(block_->number) +
                   ", \"bytes\": " + JsonString(HexBytes(block_->bytes)) + "}\n";
        } else {
            char head[32];
            std::snprintf(head, sizeof head, "%-6s #%-4d ", block_->unit ? "unit" : "tester",
                          block_->number);
            text = head + HexBytes(block_->bytes) + "\n";
        }
        block_.reset();
        Queue(std::move(text));
    }
}

void MonitorPrinter::Queue(std::string line) {
    bool first = false;
    {
        std::lock_guard lock(mutex_);
        // A line is dropped whole, so the queue never holds half a line.
        if (queued_.size() + line.size() > kQueueBytes) {
            ++dropped_;
            return;
        }
        first = queued_.empty();
        queued_ += line;
    }
    // Called after the lock is released, and just when the queue was empty: later lines rely on
    // the Drain already asked for.
    if (first) wake_();
}

MonitorPrinter::Drained MonitorPrinter::Drain(std::FILE* out, int* error) {
    for (;;) {
        if (writing_.empty()) {
            std::lock_guard lock(mutex_);
            writing_.swap(queued_);
        }
        if (writing_.empty()) return Drained::kAll;
        const WriteResult r = WriteWithoutWaiting(out, writing_);
        writing_.erase(0, r.written);
        if (r.error != 0) {
            if (error) *error = r.error;
            return Drained::kFailed;
        }
        // The unwritten rest stays in writing_. The caller must drain again by itself, as a queue
        // that is not empty causes no further wake.
        if (r.written == 0) return Drained::kPending;
    }
}

std::size_t MonitorPrinter::Dropped() const {
    std::lock_guard lock(mutex_);
    return dropped_;
}

}  // namespace vpdiag::cli
