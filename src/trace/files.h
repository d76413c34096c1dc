// What the trace asks of the operating system: its private folder, the
// session's file opened exclusively and locked while it is written, whether
// another session still writes a file, the files of its folder, and the time
// in UTC. One seam, so that another system needs only a twin of
// files_posix.cpp (files_win32.cpp).
//
// Paths are UTF-8 strings; the system's own form (UTF-16 on Windows) is made
// here, at the edge. The C++ library's path type stays out of the trace: on
// Windows, linked statically, it alone would bring a megabyte of the library's
// locales into every program that keeps a trace.
#pragma once

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace vpdiag::trace::files {

// The per-user state folder the traces live under ($XDG_STATE_HOME, else
// $HOME/.local/state); empty when neither names one. There is no shared
// fallback: traces hold what a user's unit said and stay that user's.
std::string StateHome();

// `name` in `folder`, with the system's separator.
std::string Join(const std::string& folder, const std::string& name);
// The folder `file` is in; empty when the path names none.
std::string FolderOf(const std::string& file);

// Makes `folder` and the folders above it that are missing, each readable
// by the user alone (0700). An existing folder keeps its mode.
std::error_code MakePrivateFolder(const std::string& folder);

// A new file for the session (0600), refused if the name exists, or, with
// `replace`, the named file emptied (refused unless it is a regular file: a
// FIFO or a device would hang or swallow the trace). The file is locked while
// it stays open, so that pruning in another session leaves it alone. Null
// with `ec` set on failure.
std::FILE* OpenForWriting(const std::string& file, bool replace, std::error_code& ec);

// Another process (or another open file in this one) holds the file's lock:
// a session is still writing it.
bool InUse(const std::string& file);

// A regular file of a folder and its size in bytes.
struct FileEntry {
    std::string path;
    std::uint64_t size = 0;
};
// The regular files in `folder` whose names end in `extension`, in no
// particular order; none when the folder cannot be read.
std::vector<FileEntry> RegularFiles(const std::string& folder, std::string_view extension);
// Whether both paths name one existing file.
bool SameFile(const std::string& a, const std::string& b);
// Removes the file; false when it is still there.
bool RemoveFile(const std::string& file);

// This process's id: with the start time, it names the session's file.
long ProcessId();

// `t` as UTC (gmtime_r, gmtime_s: the system's own thread-safe form).
std::tm ToUtc(std::time_t t);

// Now in UTC with microseconds: "20261215T064333.123456Z" for a file name
// (sorts as the times do), "2026-12-15T06:43:33.123456Z" for a header.
std::string UtcStamp(bool forName);

}  // namespace vpdiag::trace::files
