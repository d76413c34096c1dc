// Line primitives, wake-up, synchronisation and the receive event.
#include "kline/line.h"

#include <algorithm>
#include <chrono>
#include <climits>

#include "kline/block_receiver.h"
#include "kline/block_sender.h"

namespace vpdiag {

namespace {
constexpr std::uint8_t kSyncPattern[3] = {0x55, 0x8C, 0x51};
constexpr std::uint8_t kSyncAnswer = 0xAE;  // complement of the last sync byte

// The event's byte with its place in the dialogue as the link is about to
// take it, and the bytes of the event that are never looked at.
void TraceRx(Link& l) {
    const SharedState& st = l.st;
    trace::Role role = trace::Role::kSync;
    if (st.Linked) {
        if (st.TesterTurn)
            role = trace::Role::kEnd;
        else if (!st.InBlock)
            role = trace::Role::kLength;
        else
            role = static_cast<std::uint8_t>(st.BlockLength - st.BlockRemaining) == 1
                       ? trace::Role::kTitle
                       : trace::Role::kData;
    }
    Trace(l, trace::Kind::kUnitByte, role, st.RxBuffer[0]);
    for (std::size_t i = 1; i < st.RxBuffer.size(); ++i)
        Trace(l, trace::Kind::kUnitByte, trace::Role::kNone, st.RxBuffer[i], 0, trace::kExtra);
}
}  // namespace

void Owe(Link& l, std::uint8_t byte, trace::Kind kind, trace::Role role, bool any) {
    // More than a whole tester block owes (two bytes for each of its at most
    // 258) means the line has long lost the oldest.
    constexpr std::size_t kMostOwed = 1024;
    if (l.st.Owed.size() >= kMostOwed) l.st.Owed.pop_front();
    l.st.Owed.push_back({byte, kind, role, any});
}

bool TakeOwed(Link& l, std::uint8_t b, std::optional<std::uint8_t> next) {
    std::deque<OwedByte>& owed = l.st.Owed;
    if (owed.empty()) return false;
    auto match = owed.begin();
    for (; match != owed.end(); ++match) {
        if (!match->any) {
            if (match->byte == b) break;
            continue;
        }
        // A counter matches whatever comes, unless it is the byte owed after
        // it: then the counter was lost and this is what followed it.
        // -1: nothing known comes after it.
        const auto after = match + 1;
        const int then =
            after == owed.end() ? (next ? int{*next} : -1) : (after->any ? -1 : int{after->byte});
        if (then != b) break;
    }
    // An echo comes before anything the tester wrote later, and the unit
    // answers and sends in order. But a unit slow to answer puts its
    // complement behind the echo of the tester's next byte: a complement
    // still owed stays owed past an echo.
    const std::size_t at = static_cast<std::size_t>(match - owed.begin());
    const bool found = at < owed.size();
    const bool echo = found ? owed[at].kind == trace::Kind::kEcho : next == b;
    const OwedByte late = found ? owed[at] : OwedByte{};
    std::deque<OwedByte> kept;
    for (std::size_t i = 0; i < at; ++i)
        if (echo && owed[i].kind == trace::Kind::kComplement) kept.push_back(owed[i]);
    if (found)
        for (std::size_t i = at + 1; i < owed.size(); ++i) kept.push_back(owed[i]);
    owed = std::move(kept);
    if (!found) return false;
    Trace(l, late.kind, late.role, b, late.any ? b : late.byte, trace::kLate);
    if (late.kind == trace::Kind::kCounter) l.st.BlockCounter = b;
    return true;
}

namespace {
// The echo's delay, kept for the status line: a USB adapter's latency timer
// shows here first.
void KeepEchoDelay(Link& l, Clock::duration delay) {
    SharedState& st = l.st;
    const auto us = static_cast<std::int32_t>(std::min<std::int64_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(delay).count(), INT32_MAX));
    st.EchoDelaysUs.push_back(us);
    if (st.EchoDelaysUs.size() > SharedState::kEchoDelaysKept) st.EchoDelaysUs.pop_front();
    std::int32_t most = 0, late = 0;
    for (const std::int32_t d : st.EchoDelaysUs) {
        most = std::max(most, d);
        late += d > SharedState::kLateEchoUs;
    }
    st.EchoDelayMaxUs = most;
    st.LateEchoes = late;
}
}  // namespace

// The K-line echoes every byte we write; read the echo back so that it is not
// taken for a byte of the unit. The echo is not compared: whatever comes in
// its place but a late byte still owed from before is taken as the echo.
void SendEchoed(Link& l, std::span<const std::uint8_t> bytes, trace::Role role,
                std::uint16_t flags) {
    const std::size_t n = std::min<std::size_t>(bytes.size(), kEchoReadBytes);
    for (std::uint8_t b : bytes) Trace(l, trace::Kind::kTesterByte, role, b, 0, flags);
    const Clock::time_point written = l.clock.Now();
    l.com.PortWrite(bytes.data(), bytes.size());
    std::uint8_t buf[kEchoReadBytes];
    std::size_t got = 0;
    for (int i = 0; i < kEchoReads; ++i) {
        std::uint8_t in[kEchoReadBytes];
        const std::size_t read = n ? l.com.PortRead(in, n) : 0;
        const Clock::time_point readAt = read ? l.clock.Now() : Clock::time_point{};
        WaitMs(l, 1);
        for (std::size_t k = 0; k < read; ++k)
            if (!TakeOwed(l, in[k], bytes[got])) buf[got++] = in[k];
        if (got > 0) {
            KeepEchoDelay(l, readAt - written);
            break;
        }
    }
    if (got == 0 && n > 0 && l.observer) l.observer->EchoMissing();
    for (std::size_t i = got; i < n; ++i) Owe(l, bytes[i], trace::Kind::kEcho, role);
    if (l.trace) {
        for (std::size_t i = 0; i < got; ++i) Trace(l, trace::Kind::kEcho, role, buf[i], bytes[i]);
        for (std::size_t i = got; i < n; ++i) Trace(l, trace::Kind::kNoEcho, role, 0, bytes[i]);
    }
}

std::optional<std::uint8_t> PollByte(Link& l, int limit) {
    for (int i = 0; i < limit; ++i) {
        std::uint8_t b = 0;
        const std::size_t got = l.com.PortRead(&b, 1);
        WaitMs(l, 1);
        if (got == 1 && !TakeOwed(l, b)) return b;
    }
    return std::nullopt;
}

namespace {
// The tester holds the line in break from the request to its release.
void HoldBreak(Link& l, std::uint16_t ms) {
    struct Held {
        std::atomic<bool>& flag;
        explicit Held(std::atomic<bool>& f) : flag(f) {}
        ~Held() { flag = false; }
    } held(l.st.BreakHeld);
    Trace(l, trace::Kind::kBreakOn);
    l.com.PortBreak(true);
    l.st.BreakHeld = true;
    WaitMs(l, ms);
    l.st.BreakHeld = false;
    Trace(l, trace::Kind::kBreakOff);
    l.com.PortBreak(false);
}
}  // namespace

void WakeUp(Link& l) {
    HoldBreak(l, 200);
    WaitMs(l, 200);
    // A unit that began a dialogue of its own while the line was released
    // is talking already: a second break would only cut into it.
    if (l.st.LinkedWhileWaking) return;
    HoldBreak(l, 500);
}

void StartLink(Link& l) {
    SharedState& st = l.st;
    st.Linked = false;
    {
        // A fault read cut off by a new start must not go on collecting: the
        // identification blocks of the new dialogue would be cut into records.
        std::lock_guard lock(st.faultMutex);
        st.FaultMode = false;
    }
    // A unit heard offering its synchronisation by itself during the last
    // wake-up is talking at its own pace: it is not broken into again. The
    // tester listens, and the dialogue starts at its next offer; should none
    // come before the watchdog gives up, the start after that wakes it.
    // (The trace shows it by the breaks it lacks.)
    st.LinkedWhileWaking = false;
    if (!st.UnitOffersItself.exchange(false)) {
        struct Waking {
            std::atomic<bool>& flag;
            explicit Waking(std::atomic<bool>& f) : flag(f) { flag = true; }
            ~Waking() { flag = false; }
        } waking(st.Waking);
        WakeUp(l);
    }
    // A dialogue that began between the breaks is kept: it took a new
    // dialogue's state as it linked (see Rx), and the resets below would
    // land in the middle of it.
    if (st.LinkedWhileWaking.exchange(false)) return;
    // A dialogue linked after the wake-up's end but before this point is
    // dropped: the resets below would land in the middle of it. The unit
    // offers again.
    st.Linked = false;
    st.PendingBlock.Set(kTitleAck);
    st.BlockCounter = 0x61;
    st.TesterTurn = false;
    Trace(l, trace::Kind::kPurge);
    l.com.PortPurge(true, true);
    st.SyncWindow.Store({3, {0x31, 0x32, 0x33}});
    st.IdentPhase = true;
    st.InBlock = false;
    st.LastCounter = 0;
    st.WatchdogArm = true;
}

void Button3Click(Link& l) {
    StartLink(l);
    l.ui.SetEnabled(Control::Button3, false);
    l.ui.SwitchTimer(Timer::timer1, true);
}

// One receive event: only its first byte is handled. The handlers below read
// every further byte of the exchange themselves, so each event normally
// brings exactly one byte of the unit.
void Rx(Link& l, std::size_t count) {
    SharedState& st = l.st;
    st.RxBuffer.resize(count);
    st.RxBuffer.resize(count ? l.com.PortRead(st.RxBuffer.data(), count) : 0);
    if (!st.Linked && st.BreakHeld) {
        // The tester holds the line in break: these bytes are not the
        // unit's. A synchronisation among them tells of a unit that offers
        // it by itself.
        for (const std::uint8_t b : st.RxBuffer) {
            Trace(l, trace::Kind::kUnitByte, trace::Role::kNone, b, 0, trace::kExtra);
            st.HeardInBreak = ((st.HeardInBreak << 8) | b) & 0xFFFFFF;
            if (st.HeardInBreak == 0x558C51) st.UnitOffersItself = true;
        }
        return;
    }
    // Waiting for synchronisation the tester is owed nothing: what it wrote
    // before a new start went with the purge.
    if (!st.Linked) st.Owed.clear();
    // Late echoes and complements at the front are the line's, not the unit's.
    std::size_t late = 0;
    while (late < st.RxBuffer.size() && TakeOwed(l, st.RxBuffer[late])) ++late;
    st.RxBuffer.erase(st.RxBuffer.begin(), st.RxBuffer.begin() + static_cast<std::ptrdiff_t>(late));
    if (st.RxBuffer.empty()) return;  // the input emptied between event and read

    st.RxChunk.count = static_cast<std::uint8_t>(std::min(st.RxBuffer.size(), kRxChunkCapacity));
    std::copy_n(st.RxBuffer.begin(), st.RxChunk.count, st.RxChunk.bytes.begin());
    st.RxByte = st.RxChunk.bytes[0];
    st.SyncWindow.Shift(st.RxByte);
    if (l.trace) TraceRx(l);

    if (st.Linked) {
        if (st.TesterTurn)
            SendBlock(l);
        else
            ReceiveBlockByte(l);
    }
    // Read `Linked` again: the byte that completes the pattern is not a block byte.
    if (!st.Linked) {
        const SyncWindowWord::Value sync{3, {kSyncPattern[0], kSyncPattern[1], kSyncPattern[2]}};
        if (st.SyncWindow.Load() == sync) {
            // The unit's next byte is the length byte of its first block,
            // whatever a receive event cut short by a new start left here.
            st.TesterTurn = false;
            st.InBlock = false;
            if (st.Waking) {
                // Between the wake-up's breaks: the unit talks by itself. Its
                // dialogue is kept, with a new dialogue's state (StartLink
                // sets it after a wake-up that found nobody talking).
                st.PendingBlock.Set(kTitleAck);
                st.IdentPhase = true;
                st.LastCounter = 0;
                st.WatchdogArm = true;
                st.LinkedWhileWaking = true;
            }
            st.UnitOffersItself = false;
            st.Linked = true;
            Trace(l, trace::Kind::kLinked);
            SendEchoed(l, kSyncAnswer, trace::Role::kSync);
            if (l.observer) l.observer->Linked();
        }
    }
}

}  // namespace vpdiag
