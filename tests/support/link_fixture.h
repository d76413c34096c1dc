// The tester's link over a scripted line, driven one receive event at a time
// by a synchronous stand-in for the unit.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

#include "clock/virtual_clock.h"
#include "diagnosis/ident.h"
#include "diagnosis/requests.h"
#include "faults/fault_collection.h"
#include "kline/block_receiver.h"
#include "kline/block_sender.h"
#include "kline/line.h"
#include "kline/port_file.h"
#include "port/errors.h"
#include "session/session.h"
#include "support/recording_display.h"
#include "support/scripted_line.h"
#include "support/unit_stand_in.h"

namespace vpdiag::testing {

class LinkFixture : public ::testing::Test {
  protected:
    LinkFixture();
    ~LinkFixture() override;

    // Hands one unit byte to the tester in a receive event of its own.
    void Event(std::uint8_t b);
    // Links the tester as the unit's synchronisation would (three events).
    void Synchronise();
    // Sends a whole unit block byte by byte, answering the tester like the unit:
    // the counter follows the complement of the length byte, the tester's own
    // block is answered byte by byte but for its end byte. Returns the tester's
    // block as it went out (empty if the tester did not send one).
    std::vector<std::uint8_t> UnitBlock(std::uint8_t counter, std::uint8_t title,
                                        std::vector<std::uint8_t> data = {});
    // A unit block with an explicit length byte (bytes after it as given).
    std::vector<std::uint8_t> RawUnitBlock(std::vector<std::uint8_t> bytes);

    // The tester bytes written since `from`, echoes and complements included.
    std::vector<std::uint8_t> WrittenSince(std::size_t from);

    // Virtual time: every wait of the link costs nothing, and a byte can be
    // made to arrive at an exact moment.
    VirtualClock clock;
    std::shared_ptr<ScriptedLine> line = std::make_shared<ScriptedLine>(&clock);
    RecordingDisplay ui;
    // The test drives the receive events itself, one at a time.
    Session session{ui, clock, ScriptedFactory(line), Session::Options::DrivenByCaller()};
    SharedState& st = session.State();
    ComPort& com = session.Port();
    Link& link = session.GetLink();

    // The stand-in unit, raising the link's receive events itself, and its behaviour.
    UnitStandIn unit{line, [this](std::size_t n) { Rx(link, n); }};
    bool& unitAnswersTesterBlock = unit.answersTesterBlock;
    std::optional<std::uint8_t>& pendingCounter =
        unit.pendingCounter;  // pushed after the next write
};

// The dialogue already running: synchronised, waiting for a length byte.
class LinkedFixture : public LinkFixture {
  protected:
    LinkedFixture() { st.Linked = true; }
};

}  // namespace vpdiag::testing
