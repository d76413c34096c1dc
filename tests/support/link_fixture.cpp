#include "support/link_fixture.h"

namespace vpdiag::testing {

LinkFixture::LinkFixture() {
    line->onWrite = [this](std::uint8_t b) { OnWrite(b); };
    st.PendingBlock.Set(kTitleAck);  // as at start-up
    com.SetPort("scripted");
    com.PortOpen();
}

LinkFixture::~LinkFixture() { com.PortClose(); }

void LinkFixture::OnWrite(std::uint8_t b) {
    if (mode_ == Mode::UnitSending) {
        if (pendingCounter) {
            line->Push(*pendingCounter);
            pendingCounter.reset();
        }
        return;
    }
    // The tester's block: answer every byte but the end byte.
    if (testerBlockBytes_ == 0) testerBlockLength_ = b;
    ++testerBlockBytes_;
    testerBlock_.push_back(b);
    if (unitAnswersTesterBlock && testerBlockBytes_ <= testerBlockLength_)
        line->Push(static_cast<std::uint8_t>(b ^ 0xFF));
}

void LinkFixture::Event(std::uint8_t b) {
    line->Push(b);
    Rx(link, line->Waiting());
}

void LinkFixture::Synchronise() {
    for (std::uint8_t b : {0x55, 0x8C, 0x51}) Event(b);
}

std::vector<std::uint8_t> LinkFixture::RawUnitBlock(std::vector<std::uint8_t> bytes) {
    mode_ = Mode::UnitSending;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i == 1) continue;  // the counter goes out with the length byte's answer
        if (i == 0 && bytes.size() > 1) pendingCounter = bytes[1];
        if (i + 1 == bytes.size()) {
            // The end byte: the tester answers with its own block.
            mode_ = Mode::TesterSending;
            testerBlockBytes_ = 0;
            testerBlock_.clear();
        }
        Event(bytes[i]);
    }
    mode_ = Mode::UnitSending;
    return testerBlock_;
}

std::vector<std::uint8_t> LinkFixture::UnitBlock(std::uint8_t counter, std::uint8_t title,
                                                 std::vector<std::uint8_t> data) {
    std::vector<std::uint8_t> bytes{static_cast<std::uint8_t>(data.size() + 3), counter, title};
    bytes.insert(bytes.end(), data.begin(), data.end());
    bytes.push_back(0x03);
    return RawUnitBlock(bytes);
}

std::vector<std::uint8_t> LinkFixture::WrittenSince(std::size_t from) {
    auto all = line->Written();
    return {all.begin() + static_cast<std::ptrdiff_t>(std::min(from, all.size())), all.end()};
}

}  // namespace vpdiag::testing
