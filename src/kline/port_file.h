// The port file: the one place that reads and writes it, and the opening of
// the port it names. The file's system calls are in port_file_posix.cpp (or
// its Windows twin).
#pragma once

#include <optional>
#include <string>

#include "dialogue/link.h"

namespace vpdiag {

inline constexpr char kPortFile[] = "port.ini";

// The first line of the text (CR, LF or CR LF ends a line), unchanged.
std::string FirstLine(const std::string& text);

// The whole port file (in the working directory), or nullopt when it cannot
// be read as a regular file.
std::optional<std::string> ReadPortFile();
// Replaces the port file with `text`, whole or not at all: an existing file
// stays as it was when the new one cannot be written. Throws
// DiagError("Cannot create file port.ini") on failure.
void WritePortFile(const std::string& text);

// Reads the port file and opens the port it names (UI thread).
void OpenPort(Link& l);
// Opens the port `name` (UI thread): the open sequence every start-up
// shares, with or without a port file.
void OpenPortByName(Link& l, const std::string& name);

namespace port_file_os {
// The seam: the whole file at `path` when it is a regular file; `text`
// written to `path` through a temporary file renamed over it.
std::optional<std::string> ReadRegularFile(const char* path);
bool ReplaceFile(const char* path, const std::string& text);
}  // namespace port_file_os

}  // namespace vpdiag
