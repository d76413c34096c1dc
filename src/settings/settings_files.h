// What the settings file asks of the system: reading and replacing the file,
// the text of a file the system's own profile functions wrote, and the
// system's conventions. settings_files_posix.cpp or settings_files_win32.cpp,
// picked by CMake; the public folder and privacy functions of settings.h live
// there too. Private to src/settings.
#pragma once

#include <string>

namespace vpdiag::settings_files {

// The whole file; a missing file is empty (true). False and `error` (the
// system's reason) when it exists but cannot be read.
bool ReadWholeFile(const std::string& path, std::string& bytes, std::string& error);

// Writes `bytes` to a new file beside `path` and renames it over `path`, so
// that the file is either the old one or the new one, whole. The new file
// keeps the old one's access rights; with `makePrivate` (or an old file that
// was private) it is its owner's alone. Makes the missing folders above it.
// False and `error` (the system's reason) on failure; the old file stays.
bool ReplaceWholeFile(const std::string& path, const std::string& bytes, bool makePrivate,
                      std::string& error);

// The file's text as UTF-8. `legacy`: the system's profile functions wrote
// it (values stand unescaped), not QSettings or this module.
std::string DecodeText(const std::string& bytes, bool& legacy);

// Makes `folder` and the missing folders above it, with the system's usual
// access rights (QSettings makes the settings' folder so).
bool MakeFolders(const std::string& folder);

// The line end a new file gets.
const char* NativeLineEnd();

// Whether keys differ by letter case alone (QSettings: on Linux they do).
bool KeysIgnoreCase();

}  // namespace vpdiag::settings_files
