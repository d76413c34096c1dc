// What every routine of the dialogue works on: the shared state, the port,
// the display and the clock. Routines marked "link thread" run inside the
// receive event; the others run on the UI thread.
#pragma once

#include "clock/clock.h"
#include "dialogue/display.h"
#include "dialogue/observer.h"
#include "dialogue/shared_state.h"
#include "port/com_port.h"
#include "trace/sink.h"

namespace vpdiag {

struct Link {
    SharedState& st;
    ComPort& com;
    Display& ui;
    Clock& clock;
    DialogueObserver* observer = nullptr;  // the front end's, when it keeps readings
    trace::Sink* trace = nullptr;          // the protocol trace, when one is kept
};

// Appends to the protocol trace, if one is kept.
inline void Trace(Link& l, trace::Kind kind, trace::Role role = trace::Role::kNone,
                  std::uint8_t byte = 0, std::uint8_t expected = 0, std::uint16_t flags = 0) {
    if (l.trace) l.trace->Add(kind, role, byte, expected, flags);
}

}  // namespace vpdiag
