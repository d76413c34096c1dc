#include "support/link_fixture.h"

namespace vpdiag::testing {

LinkFixture::LinkFixture() {
    st.PendingBlock.Set(kTitleAck);  // as at start-up
    com.SetPort("scripted");
    com.PortOpen();
}

// Members outlive this body, so the port closes while line and unit still exist.
LinkFixture::~LinkFixture() { com.PortClose(); }

void LinkFixture::Event(std::uint8_t b) { unit.Event(b); }
void LinkFixture::Synchronise() { unit.Synchronise(); }

std::vector<std::uint8_t> LinkFixture::RawUnitBlock(std::vector<std::uint8_t> bytes) {
    return unit.RawUnitBlock(std::move(bytes));
}

std::vector<std::uint8_t> LinkFixture::UnitBlock(std::uint8_t counter, std::uint8_t title,
                                                 std::vector<std::uint8_t> data) {
    return unit.UnitBlock(counter, title, std::move(data));
}

std::vector<std::uint8_t> LinkFixture::WrittenSince(std::size_t from) {
    auto all = line->Written();
    // Clamped, so a `from` past the end gives an empty result.
    return {all.begin() + static_cast<std::ptrdiff_t>(std::min(from, all.size())), all.end()};
}

}  // namespace vpdiag::testing
