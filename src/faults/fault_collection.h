// The fault data of the unit's answer, the fault buttons and their hints.
#pragma once

#include <cstdint>

#include "dialogue/link.h"
#include "faults/catalogue.h"

namespace vpdiag {

void AddFaultByte(Link& l);  // link thread
void ParseFaults(Link& l);   // link thread
void ResetFaults(Link& l);   // either thread; caller holds st.faultMutex
void Timer2Timer(Link& l);   // UI thread
// UI thread; the entry in the catalogue of `lang`.
void ShowFaultText(Link& l, std::uint8_t code,
                   CatalogueLanguage lang = CatalogueLanguage::kAsSpecified);

}  // namespace vpdiag
