// A trace file read whole for the replay. Apart from the format: the file
// system and the streams stay out of the programs that only write traces.
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "trace/format.h"

namespace vpdiag::trace {

ParsedTrace ParseFile(const std::string& path) {
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    if (ec) throw std::runtime_error(path + ": cannot be read: " + ec.message());
    if (status.type() != std::filesystem::file_type::regular)
        throw std::runtime_error(path + ": not a regular file");
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error(path + ": cannot be read");
    // Read no more than one byte past the bound, so that a file that grew
    // after the check is refused as well.
    std::string text;
    char chunk[1 << 16];
    while (in && text.size() <= kMaxTraceBytes) {
        in.read(chunk, sizeof chunk);
        text.append(chunk, static_cast<std::size_t>(in.gcount()));
    }
    if (text.size() > kMaxTraceBytes)
        throw std::runtime_error(path + ": larger than a trace can be (" +
                                 std::to_string(kMaxTraceBytes >> 20) + " MiB)");
    try {
        return ParseText(text);
    } catch (const std::runtime_error& e) {
        throw std::runtime_error(path + ": " + e.what());
    }
}

}  // namespace vpdiag::trace
