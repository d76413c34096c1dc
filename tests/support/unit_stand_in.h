// A synchronous stand-in for the unit over a scripted line: it hands the
// tester the unit's bytes one receive event at a time and answers the
// tester's writes as the unit would (the counter after the complement of the
// length byte, a complement for every byte of the tester's block but its end
// byte).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "support/scripted_line.h"

namespace vpdiag::testing {

class UnitStandIn {
  public:
    // `receive` runs the tester's receive event for the bytes waiting.
    UnitStandIn(std::shared_ptr<ScriptedLine> line, std::function<void(std::size_t)> receive);

    // Hands one unit byte to the tester in a receive event of its own.
    void Event(std::uint8_t b);
    // Links the tester as the unit's synchronisation would (three events).
    void Synchronise();
    // Sends a whole unit block byte by byte. Returns the tester's block as it
    // went out (empty if the tester did not send one).
    std::vector<std::uint8_t> UnitBlock(std::uint8_t counter, std::uint8_t title,
                                        std::vector<std::uint8_t> data = {});
    // A unit block with an explicit length byte (bytes after it as given).
    std::vector<std::uint8_t> RawUnitBlock(std::vector<std::uint8_t> bytes);

    // Whether the unit answers the tester's block byte by byte.
    bool answersTesterBlock = true;
    // Pushed after the tester's next write.
    std::optional<std::uint8_t> pendingCounter;

  private:
    void OnWrite(std::uint8_t b);

    enum class Mode { UnitSending, TesterSending } mode_ = Mode::UnitSending;
    std::shared_ptr<ScriptedLine> line_;
    std::function<void(std::size_t)> receive_;
    int testerBlockBytes_ = 0;
    int testerBlockLength_ = 0;
    std::vector<std::uint8_t> testerBlock_;
};

}  // namespace vpdiag::testing
