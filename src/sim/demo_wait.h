// The demo port's wait for input on the tester's end of the in-process line
// (demo_wait_posix.cpp, demo_wait_win32.cpp).
#pragma once

#include "port/stop_event.h"
#include "port/transport.h"
#include "sim/sim_line.h"

namespace vpdiag {

InputWait WaitForTesterInput(vpsim::SimLine& line, const StopEvent& stop);

}  // namespace vpdiag
