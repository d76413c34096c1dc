// What the tester's next block asks for, and the watchdog of the dialogue.
#pragma once

#include "dialogue/link.h"

namespace vpdiag {

void Button4Click(Link& l);  // UI thread: read the stored faults
void Button1Click(Link& l);  // UI thread: clear them
bool timer1Timer(Link& l);   // UI thread: the watchdog's tick; true: stalled

}  // namespace vpdiag
