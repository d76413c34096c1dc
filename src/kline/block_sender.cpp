// Sends the tester's block after each block of the unit: length, counter, the
// pending request, end byte; every byte echoed back and answered by the unit.
#include "kline/block_sender.h"

#include "diagnosis/ident.h"
#include "faults/fault_collection.h"
#include "kline/line.h"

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

    // The unit's complements are polled; the dialogue goes on whatever they
    // are, and a wrong one is only reported. One that has not come within its
    // poll is still owed: come late, it is taken as what it is.
    auto exchange = [&](std::uint8_t b, trace::Role role) {
        SendEchoed(l, b, role);
        const std::optional<std::uint8_t> got = PollByte(l, kComplementPollReads);
        const auto want = static_cast<std::uint8_t>(b ^ 0xFF);
        Trace(l, got ? trace::Kind::kComplement : trace::Kind::kNoComplement, role, got.value_or(0),
              want);
        if (!got) Owe(l, want, trace::Kind::kComplement, role);
        if (got && *got != want && l.observer) l.observer->ComplementWrong();
    };
    exchange(length, trace::Role::kLength);
    exchange(counter, trace::Role::kCounter);
    for (std::size_t i = 0; i < copy.count; ++i)
        exchange(copy.bytes[i], i == 0 ? trace::Role::kTitle : trace::Role::kData);

    // The unit does not answer the end byte. Late echoes and complements
    // still owed are taken by the poll itself; beyond them it can bring only
    // two things: a second complement of the byte before the end byte, which
    // is dropped; or the length byte of the unit's next block, which the unit
    // may send while the poll still runs. That one is put back for the receive
    // event: taken here, it would be lost and the dialogue with it.
    const std::uint8_t beforeEnd = copy.count > 0 ? copy.bytes[copy.count - 1] : counter;
    SendEchoed(l, kEndByte, trace::Role::kEnd);
    if (const auto late = PollByte(l, kComplementPollReads)) {
        if (*late == (beforeEnd ^ 0xFF))
            Trace(l, trace::Kind::kUnitByte, trace::Role::kNone, *late, 0, trace::kSwallowed);
        else
            l.com.PortUnread(*late);  // traced when its own event takes it
    }

    // A request the UI placed while we were sending stays for the next block.
    if (st.PendingBlock.ResetIfUnchanged(copy) && !(copy == PendingBlockSlot::Value::Of(kTitleAck)))
        st.WatchdogArm = true;
    if (l.observer) {
        if (copy.bytes[0] == kTitleClearFaults) l.observer->FaultsCleared();
        l.observer->BlockSent();
    }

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
