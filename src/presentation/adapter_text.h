// The adapter check (session/adapter_check.h) in a mechanic's words: what
// was found, line by line, then the verdict and its remedy. The command
// line prints it; the windows show it in a message box.
#pragma once

#include <string>

#include "i18n/texts.h"
#include "session/adapter_check.h"

namespace vpdiag::presentation {

// The verdict and its remedy, one paragraph.
std::string AdapterVerdictText(const AdapterCheck& check, const TextLookup& tr);
// The findings, one per line, then the verdict; every line ends in "\n".
std::string AdapterCheckText(const AdapterCheck& check, const TextLookup& tr);
// A delay in ms as the report gives it: one decimal.
std::string AdapterMs(double ms);

}  // namespace vpdiag::presentation
