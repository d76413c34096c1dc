// Feeds arbitrary text to the trace parser, as `vpdiag-sim --replay` reads a
// file, and what it accepts to the replay's script builder. A file is either
// refused with a runtime_error or read into records whose times lie within
// the bounds the format documents; the script built from them never asks
// for a negative delay. No sanitizer may report.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string_view>

#include "sim/replay.h"
#include "trace/format.h"

namespace {

void Fail(const char* what) {
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    vpdiag::trace::ParsedTrace parsed;
    try {
        parsed = vpdiag::trace::ParseText(text);
    } catch (const std::runtime_error&) {
        return 0;  // refused, with the line named
    }
    for (const vpdiag::trace::Record& r : parsed.records) {
        if (r.us < 0 || r.us > vpdiag::trace::kMaxTraceSeconds * 1'000'000)
            Fail("a record's time lies outside the format's bounds");
    }
    const vpsim::ReplayScript script = vpsim::BuildReplayScript(parsed.records);
    for (const vpsim::ReplayDialogue& d : script.dialogues) {
        for (const vpsim::ReplayStep& s : d.steps) {
            if (s.delay.count() < 0) Fail("the replay would wait a negative time");
        }
    }
    (void)script.UnitSteps();
    return 0;
}
