/*
 * Plays the unit's side on the calling thread: Event pushes a byte and runs the tester's receive
 * event, and whatever the tester writes during it comes back through OnWrite. The mode decides
 * whether such a write releases the counter or belongs to the tester's own block.
 */
#include "support/unit_stand_in.h"

#include <utility>

namespace vpdiag::testing {

UnitStandIn::UnitStandIn(std::shared_ptr<ScriptedLine> line,
                         std::function<void(std::size_t)> receive)
    : line_(std::move(line)), receive_(std::move(receive)) {
    // The line calls this hook without holding its mutex, so OnWrite may push answers.
    line_->onWrite = [this](std::uint8_t b) { OnWrite(b); };
}

void UnitStandIn::OnWrite(std::uint8_t b) {
    if (mode_ == Mode::UnitSending) {
        if (pendingCounter) {
            line_->Push(*pendingCounter);
            pendingCounter.reset();
        }
        return;
    }
    // The tester's block: answer every byte but the end byte.
    if (testerBlockBytes_ == 0) testerBlockLength_ = b;
    ++testerBlockBytes_;
    testerBlock_.push_back(b);
    // For 03 01 09 03 the length is 3, so the first three bytes are answered (03 with FC) and the
    // fourth, the end byte, is not.
    if (answersTesterBlock && testerBlockBytes_ <= testerBlockLength_)
        line_->Push(static_cast<std::uint8_t>(b ^ 0xFF));
}

void UnitStandIn::Event(std::uint8_t b) {
    line_->Push(b);
    receive_(line_->Waiting());
}

void UnitStandIn::Synchronise() {
    for (std::uint8_t b : {0x55, 0x8C, 0x51}) Event(b);
}

std::vector<std::uint8_t> UnitStandIn::RawUnitBlock(std::vector<std::uint8_t> bytes) {
    mode_ = Mode::UnitSending;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i == 1) continue;  // the counter goes out with the length byte's answer
        if (i == 0 && bytes.size() > 1) pendingCounter = bytes[1];
        // Must precede Event, since the tester's block is written inside that call.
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

std::vector<std::uint8_t> UnitStandIn::UnitBlock(std::uint8_t counter, std::uint8_t title,
                                                 std::vector<std::uint8_t> data) {
    // The length counts the counter, title and end byte besides the data: one data byte gives 4.
    std::vector<std::uint8_t> bytes{static_cast<std::uint8_t>(data.size() + 3), counter, title};
    bytes.insert(bytes.end(), data.begin(), data.end());
    bytes.push_back(0x03);
    return RawUnitBlock(bytes);
}

}  // namespace vpdiag::testing
