// The unit's identification, shown from its first blocks.
#pragma once

#include "dialogue/link.h"

namespace vpdiag {

void ShowIdent(Link& l);  // link thread

}  // namespace vpdiag
