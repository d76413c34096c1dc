// Feeds arbitrary unit byte streams to the link as receive events, with the
// window's requests and timer ticks mixed in (fuzz/link_input.h). Every call
// must return, and no sanitizer may report.
#include <cstddef>
#include <cstdint>

#include "fuzz/link_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0 || size > vpdiag::fuzz::kMaxInput) return -1;
    vpdiag::testing::RecordingDisplay ui;
    vpdiag::fuzz::RunLinkInput(data, size, ui);
    return 0;
}
