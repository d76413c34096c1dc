// What every routine of the dialogue works on: the shared state, the port,
// the display and the clock. Routines marked "link thread" run inside the
// receive event; the others run on the UI thread.
#pragma once

#include "clock/clock.h"
#include "dialogue/display.h"
#include "dialogue/observer.h"
#include "dialogue/shared_state.h"
#include "port/com_port.h"

namespace vpdiag {

struct Link {
    SharedState& st;
    ComPort& com;
    Display& ui;
    Clock& clock;
    DialogueObserver* observer = nullptr;  // the front end's, when it keeps readings
};

}  // namespace vpdiag
