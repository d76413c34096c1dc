// The access list that makes a file or folder the user's alone on Windows,
// as a security descriptor string (SDDL), for the tests: Wine keeps a file's
// access list only as Unix modes, so what is asked of Windows is checked here.
#pragma once

#include <string>

namespace vpdiag {

// "D:P(A;OICI;FA;;;<user's SID>)" for a folder (passed on to what it holds),
// "D:P(A;;FA;;;<user's SID>)" for a file; empty when it cannot be made.
std::wstring PrivateAccessListText(bool folder);

}  // namespace vpdiag
