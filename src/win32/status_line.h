// What the status line below Memo2 says: where the link stands and, on a
// failure, its likely cause and remedy. The texts are the Qt front end's
// (context "vpdiag::StatusLine"), so both read the same in every language.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "session/link_status.h"

namespace vpdiag::win32 {

// The remedy for the status's problem; empty when there is none.
std::string ProblemText(const LinkStatus& s);
// The words for fault codes held without a button; empty when there are none.
std::string WithoutButtonText(const std::vector<std::uint8_t>& codes);
// The whole line: state, problem, the codes held without a button
// (`withoutButton`), port, scheduling.
std::string StatusText(const LinkStatus& s, const std::vector<std::uint8_t>& withoutButton = {});

}  // namespace vpdiag::win32
