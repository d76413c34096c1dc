// Sends the tester's block after each block of the unit: length, counter, the
// pending request, end byte; every byte echoed back and answered by the unit.
#include "kline/link.h"

namespace vpdiag {

namespace {
constexpr std::uint8_t kEndByte = 0x03;
}  // namespace

void SendBlock(Link& l) {
    SharedState& st = l.st;
    const PendingBlockSlot::Value copy = st.PendingBlock.Copy();
    const std::uint8_t length = static_cast<std::uint8_t>(copy.count + 2);

    if (st.IdentPhase) ShowIdent(l);  // sees the counter of the block just received
    const std::uint8_t counter = static_cast<std::uint8_t>(st.BlockCounter.load() + 1);
    st.BlockCounter = counter;

    if (copy.bytes[0] == kTitleReadFaults) {
        l.ui.SetText(Control::Memo2, "Проверка Ошибок");
        std::lock_guard lock(st.faultMutex);
        st.FaultMode = true;
    }

    // The unit's complements are polled but not checked; the end byte is not
    // answered, so its poll only swallows whatever comes within it.
    auto exchange = [&](std::uint8_t b, trace::Role role) {
        SendEchoed(l, {b}, role);
        const std::optional<std::uint8_t> got = PollByte(l, kComplementPollReads);
        if (!l.trace) return;
        const std::uint8_t want = static_cast<std::uint8_t>(b ^ 0xFF);
        if (role == trace::Role::kEnd) {
            // No complement is owed: whatever came was the unit's and is lost.
            if (got)
                Trace(l, trace::Kind::kUnitByte, trace::Role::kNone, *got, 0, trace::kSwallowed);
        } else {
            Trace(l, got ? trace::Kind::kComplement : trace::Kind::kNoComplement, role,
                  got.value_or(0), want);
        }
    };
    exchange(length, trace::Role::kLength);
    exchange(counter, trace::Role::kCounter);
    for (std::size_t i = 0; i < copy.count; ++i)
        exchange(copy.bytes[i], i == 0 ? trace::Role::kTitle : trace::Role::kData);
    exchange(kEndByte, trace::Role::kEnd);

    // A request the UI placed while we were sending stays for the next block.
    if (st.PendingBlock.ResetIfUnchanged(copy) && !(copy == PendingBlockSlot::Value::Of(kTitleAck)))
        st.WatchdogArm = true;

    // Test and clear in one step: a clear request made during the send is
    // handled now or after the next block, never lost.
    if (st.ClearRequest.exchange(false)) {
        std::lock_guard lock(st.faultMutex);
        st.FaultBytes.count = 0;
        // Clearing also ends a fault read still in progress, so what the unit
        // sends next is not shown as its fault list.
        st.FaultMode = false;
        ResetFaults(l);
    }
    st.TesterTurn = false;
}

}  // namespace vpdiag
