// Receives the unit's blocks one byte per receive event and answers each byte
// but the end byte with its complement.
#include "kline/block_receiver.h"

#include "faults/fault_collection.h"
#include "kline/line.h"

namespace vpdiag {

namespace {
constexpr std::uint8_t Complement(std::uint8_t b) { return static_cast<std::uint8_t>(b ^ 0xFF); }
}  // namespace

void ReceiveBlockByte(Link& l) {
    SharedState& st = l.st;
    const std::uint8_t b = st.RxByte;

    if (!st.InBlock) {
        // A length byte: answer it, then fetch and answer the counter that follows.
        SendEchoed(l, Complement(b), trace::Role::kLength, trace::kAnswer);
        st.InBlock = true;
        st.BlockRemaining = b;
        st.BlockLength = b;
        // Without a counter byte we go on as if the unit had sent the counter
        // it owes us (one more than our last block's), so that the counters
        // stay in step and the watchdog keeps judging by them.
        const std::optional<std::uint8_t> polled = PollByte(l, kCounterPollReads);
        const std::uint8_t counter = polled.value_or(
            static_cast<std::uint8_t>(st.BlockCounter.load() + kMissingCounterStep));
        Trace(l, polled ? trace::Kind::kCounter : trace::Kind::kNoCounter, trace::Role::kCounter,
              polled.value_or(0), polled ? 0 : counter);
        // The counter may only be late: it is owed, ahead of the echo of our
        // answer to it, and taken as the counter, whatever its value, should
        // it come (the unit sends nothing else before our answer).
        if (!polled) {
            Owe(l, counter, trace::Kind::kCounter, trace::Role::kCounter, true);
            st.BlockCounter = counter;  // before the echo read, which may bring the real one
        }
        SendEchoed(l, Complement(counter), trace::Role::kCounter, trace::kAnswer);
        if (polled) st.BlockCounter = counter;
    } else {
        const bool title = static_cast<std::uint8_t>(st.BlockLength - st.BlockRemaining) == 1;
        SendEchoed(l, Complement(b), title ? trace::Role::kTitle : trace::Role::kData,
                   trace::kAnswer);
    }

    // Index and count-down are bytes: a length byte of 0 or 1 wraps the
    // count-down, and the index stays inside the 256-byte buffer.
    const std::uint8_t length = st.BlockLength;
    std::uint8_t remaining = st.BlockRemaining;
    st.BlockBuffer[static_cast<std::uint8_t>(length - remaining)] = b;
    st.BlockRemaining = --remaining;

    if (remaining == 1) {
        st.InBlock = false;
        st.TesterTurn = true;
        WaitMs(l, 50);
    }

    if (st.FaultMode && static_cast<std::uint8_t>(length - remaining) > 2) AddFaultByte(l);
    if (st.FaultMode && length == 3 && remaining == 1) ParseFaults(l);

    if (st.WatchdogArm && remaining == 1) {
        st.WatchdogArm = false;
        if (length > 4 && st.BlockCounter > 0x12) l.ui.SwitchTimer(Timer::timer1, true);
        if (b == 0xF0 || b == 0x0A) l.ui.SwitchTimer(Timer::timer1, true);
    }
}

}  // namespace vpdiag
