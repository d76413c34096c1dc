// The tester's block after each block of the unit.
#pragma once

#include "dialogue/link.h"

namespace vpdiag {

void SendBlock(Link& l);  // link thread

}  // namespace vpdiag
