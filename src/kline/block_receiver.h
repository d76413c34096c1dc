// The unit's blocks, received one byte per receive event.
#pragma once

#include <cstdint>

#include "dialogue/link.h"

namespace vpdiag {

// When a length byte comes without its counter, the receiver takes the
// counter the unit owes: our last block's counter plus this step.
inline constexpr std::uint8_t kMissingCounterStep = 1;

void ReceiveBlockByte(Link& l);  // link thread

}  // namespace vpdiag
