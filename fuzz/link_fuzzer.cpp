// Feeds arbitrary unit byte streams to the link as receive events, with the
// window's requests and timer ticks mixed in (fuzz/link_input.h). Every call
// must return, every text shown must be UTF-8, and no sanitizer may report.
#include <cstddef>
#include <cstdint>

#include "fuzz/link_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0 || size > vpdiag::fuzz::kMaxInput) return -1;
    vpdiag::fuzz::ContractDisplay ui;
    vpdiag::fuzz::RunLinkInput(data, size, ui);
    return 0;
}
