// What the status line below Memo2 says: where the link stands and, on a
// failure, its likely cause and remedy. The texts are the Qt front end's
// (context "vpdiag::StatusLine"), so both read the same in every language.
#pragma once

#include <string>

#include "session/link_status.h"

namespace vpdiag::win32 {

// The remedy for the status's problem; empty when there is none.
std::string ProblemText(const LinkStatus& s);
// The whole line: state, problem, port, scheduling.
std::string StatusText(const LinkStatus& s);

}  // namespace vpdiag::win32
