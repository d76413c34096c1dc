// What the tester's next block asks for, and the watchdog of the dialogue.
#include "diagnosis/requests.h"

#include "faults/fault_collection.h"

namespace vpdiag {

void Button4Click(Link& l) {
    SharedState& st = l.st;
    {
        // One step against the link thread: the old answer stops being
        // collected, so none of its bytes lands after the reset.
        std::lock_guard lock(st.faultMutex);
        st.FaultMode = false;
        ResetFaults(l);
        st.PendingBlock.Set(kTitleReadFaults);
        st.FaultBytes.count = 0;
    }
}

void Button1Click(Link& l) {
    l.st.ClearRequest = true;
    l.st.PendingBlock.Set(kTitleClearFaults);
}

// Each tick compares the block counter with the previous tick's: a moving
// counter keeps "Start communication" disabled, a still one gives it back
// and stops the watchdog. Says whether the counter stood still.
bool timer1Timer(Link& l) {
    SharedState& st = l.st;
    const std::uint8_t counter = st.BlockCounter;
    const bool stalled = st.LastCounter == counter;
    l.ui.SetEnabled(Control::Button3, stalled);
    st.LastCounter = counter;
    if (stalled) l.ui.SwitchTimer(Timer::timer1, false);
    return stalled;
}

}  // namespace vpdiag
