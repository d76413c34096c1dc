// Writing a report file: the system's calls, in a file of their own for each
// system (file_write_posix.cpp, file_write_win32.cpp).
#pragma once

#include <string>
#include <string_view>

namespace vpdiag {

// Writes `bytes` as the file `path` (UTF-8), whole or not at all: into a new
// file beside it, readable and writable by this user alone, which then takes
// the place of `path` in one step. On a failure nothing is left behind and
// an older file of that name stays as it was. Empty on success, else the
// system's reason (UTF-8).
std::string WriteFileWhole(const std::string& path, std::string_view bytes);

}  // namespace vpdiag
