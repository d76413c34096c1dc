#include <windows.h>

#include "sim/demo_wait.h"

namespace vpdiag {

// An anonymous pipe cannot be waited on: the tester's end is looked at every
// millisecond, the stop event waited on in between. (The demo's unit answers
// within milliseconds anyway; a serial port waits on its own read.)
InputWait WaitForTesterInput(vpsim::SimLine& line, const StopEvent& stop) {
    const HANDLE stopHandle = reinterpret_cast<HANDLE>(stop.Native());
    for (;;) {
        try {
            if (line.TesterBytesWaiting() > 0) return InputWait::kInput;
        } catch (...) {
            return InputWait::kFailed;
        }
        if (::WaitForSingleObject(stopHandle, 1) == WAIT_OBJECT_0) return InputWait::kStopped;
    }
}

}  // namespace vpdiag
