// The K-line link: line primitives, wake-up, synchronisation, the block
// receiver and the block sender, plus the handlers the window calls.
//
// Everything takes the `Link`: the shared state, the port and the display.
// Routines marked "link thread" run inside the receive event; the others run
// on the UI thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/state/shared_state.h"
#include "kline/com_port.h"
#include "kline/display.h"
#include "kline/errors.h"
#include "trace/sink.h"

namespace vpdiag {

struct Link {
    SharedState& st;
    ComPort& com;
    Display& ui;
    trace::Sink* trace = nullptr;  // the protocol trace, when one is kept
};

// Appends to the protocol trace, if one is kept.
inline void Trace(Link& l, trace::Kind kind, trace::Role role = trace::Role::kNone,
                  std::uint8_t byte = 0, std::uint8_t expected = 0, std::uint16_t flags = 0) {
    if (l.trace) l.trace->Add(kind, role, byte, expected, flags);
}

// Limits of the line primitives.
inline constexpr int kEchoReadBytes = 22;
inline constexpr int kEchoReads = 101;
inline constexpr int kCounterPollReads = 80;
inline constexpr int kComplementPollReads = 10;
inline constexpr std::size_t kRxChunkCapacity = 40;
// When a length byte comes without its counter, the receiver takes the
// counter the unit owes: our last block's counter plus this step.
inline constexpr std::uint8_t kMissingCounterStep = 1;

// --- line primitives ---
void WaitMs(std::uint16_t ms);  // spinning wait, any thread
// `role` and `flags` only tell the trace what the bytes are.
void SendEchoed(Link& l, const std::vector<std::uint8_t>& bytes,  // link thread
                trace::Role role = trace::Role::kNone, std::uint16_t flags = 0);
std::optional<std::uint8_t> PollByte(Link& l, int limit);  // link thread
void WakeUp(Link& l);                                      // UI thread
void StartLink(Link& l);                                   // UI thread

// --- port file and opening (UI thread) ---
// The first line of the text (CR, LF or CR LF ends a line), unchanged.
std::string FirstLine(const std::string& text);
void OpenPort(Link& l);

// --- receive event (link thread) ---
void Rx(Link& l, std::size_t count);
void ReceiveBlockByte(Link& l);
void SendBlock(Link& l);

// --- identification (link thread) ---
void ShowIdent(Link& l);

// --- fault collection ---
void AddFaultByte(Link& l);                      // link thread
void ParseFaults(Link& l);                       // link thread
void ResetFaults(Link& l);                       // either thread; caller holds st.faultMutex
void Timer2Timer(Link& l);                       // UI thread
void ShowFaultText(Link& l, std::uint8_t code);  // UI thread

// --- window handlers (UI thread) ---
void FormCreate(Link& l);
void Button3Click(Link& l);
void Button4Click(Link& l);
void Button1Click(Link& l);
void timer1Timer(Link& l);

}  // namespace vpdiag
