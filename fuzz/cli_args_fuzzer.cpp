// Feeds arbitrary argument lists (the input split at NUL bytes) to
// vpdiag-cli's parser. Each list is either taken, with options that hold
// what the usage promises, or refused with a reason; never both, never
// neither. No sanitizer may report.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "cli/cli_options.h"

namespace {

void Fail(const char* what) {
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> args(1);
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 0) {
            args.emplace_back();
        } else {
            args.back() += static_cast<char>(data[i]);
        }
    }
    if (size == 0) args.clear();
    const vpdiag::cli::Parsed parsed = vpdiag::cli::ParseArguments(args);
    if (parsed.options.has_value() == !parsed.error.empty())
        Fail("the arguments were neither taken nor refused with a reason, or both");
    if (!parsed.options) return 0;
    const vpdiag::cli::Options& o = *parsed.options;
    if (o.timeoutSeconds < 1 || o.timeoutSeconds > 86400) Fail("a time-out outside 1 ... 86400 s");
    if (o.command == vpdiag::cli::Command::kClear && !o.yes) Fail("clear taken without --yes");
    if (o.yes &&
        (o.command == vpdiag::cli::Command::kIdentify ||
         o.command == vpdiag::cli::Command::kFaults || o.command == vpdiag::cli::Command::kMonitor))
        Fail("--yes taken with a command other than clear");
    if (o.port && o.port->empty()) Fail("an empty port name taken");
    return 0;
}
