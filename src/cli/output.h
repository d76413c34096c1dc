// The program's output: the monitor's lines to an output that may not be
// read, written only as far as it takes them at once, and every text to a
// console as characters (output_posix.cpp, or its Windows twin).
#pragma once

#include <cstddef>
#include <cstdio>
#include <string_view>

namespace vpdiag::cli {

struct WriteResult {
    std::size_t written = 0;  // bytes of the text's start taken
    int error = 0;            // the system's error number when the output failed
};

// Writes the start of `text` to `out`, as much as it takes without waiting
// (possibly nothing). Nothing else may be buffered in `out`'s stdio buffer.
// A console takes the whole text at once, as WriteText writes it.
WriteResult WriteWithoutWaiting(std::FILE* out, std::string_view text);

// Writes `text` (UTF-8) to `out`, whole. To a Windows console as its
// characters (WriteConsoleW), so that Cyrillic texts, identification fields
// and port names read right whatever the console's code page; to a pipe, a
// file or any POSIX output as its bytes, through `out`'s buffer. False when
// the output failed, with errno saying why.
bool WriteText(std::FILE* out, std::string_view text);

}  // namespace vpdiag::cli
