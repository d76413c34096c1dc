// Writing the monitor's lines to an output that may not be read: the seam
// that writes only what the output takes at once (output_posix.cpp, or its
// Windows twin).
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
WriteResult WriteWithoutWaiting(std::FILE* out, std::string_view text);

}  // namespace vpdiag::cli
