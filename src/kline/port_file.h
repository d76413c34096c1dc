// The port file: the one place that reads and writes it, and the opening of
// the port it names. The file's system calls, and where it lives, are in
// port_file_posix.cpp (or its Windows twin).
#pragma once

#include <optional>
#include <string>

#include "dialogue/link.h"

namespace vpdiag {

inline constexpr char kPortFile[] = "port.ini";

// The first line of the text (CR, LF or CR LF ends a line), unchanged.
std::string FirstLine(const std::string& text);

// The whole port file, or nullopt when it cannot be read as a regular file.
// It is `port.ini` in the working directory; on Windows only when one is
// there, else the user's own (port_file_os::PortFilePath).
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
// The seam. Where the port file is read and written: kPortFile in the
// working directory on POSIX. On Windows that one when it is there (a
// portable copy keeps its choice beside it), else %APPDATA%\vpdiag\port.ini,
// the user's own, since the working directory of an installed copy may be
// one the user cannot write (Program Files), a synchronised or shared one
// (Documents) or a temporary one (a zip opened in Explorer). `forWriting`
// makes the user's folder when it is missing. Empty when there is nowhere
// to put it.
std::string PortFilePath(bool forWriting);
// The whole file at `path` when it is a regular file; `text` written to
// `path` through a temporary file renamed over it.
std::optional<std::string> ReadRegularFile(const char* path);
bool ReplaceFile(const char* path, const std::string& text);
}  // namespace port_file_os

}  // namespace vpdiag
