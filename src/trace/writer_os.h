// The trace writer's calls into the system: where the traces go, how a trace
// file is created, the process id in its name. writer_os_posix.cpp or
// writer_os_win32.cpp, picked by CMake.
#pragma once

#include <cstdio>
#include <filesystem>

namespace vpdiag::trace::os {

// The user's folder for the tool's state: $XDG_STATE_HOME or ~/.local/state
// on Linux, %LOCALAPPDATA% on Windows.
std::filesystem::path StateFolder();
// Opens `path` for writing; `exclusive`: only a file that did not exist yet
// (never truncating another's). Null with errno set on failure.
std::FILE* OpenFile(const std::filesystem::path& path, bool exclusive);
long ProcessId();

}  // namespace vpdiag::trace::os
