// The fault data of the unit's answer, the fault buttons and their hints.
#pragma once

#include <cstdint>

#include "dialogue/link.h"

namespace vpdiag {

void AddFaultByte(Link& l);                      // link thread
void ParseFaults(Link& l);                       // link thread
void ResetFaults(Link& l);                       // either thread; caller holds st.faultMutex
void Timer2Timer(Link& l);                       // UI thread
void ShowFaultText(Link& l, std::uint8_t code);  // UI thread

}  // namespace vpdiag
