// The program's body, behind the platform's entry (entry_posix.cpp,
// entry_win32.cpp): the arguments in UTF-8, whatever the system gave.
#pragma once

namespace vpdiag::cli {

int RunProgram(int argc, char* argv[]);

}  // namespace vpdiag::cli
