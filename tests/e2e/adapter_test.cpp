// A USB adapter pulled out mid-dialogue and plugged back in: each opening of
// the port gets a fresh pseudo-terminal with the simulated unit on its other
// side, and "unplugging" takes that side away.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "port/errors.h"
#include "port/termios_transport.h"
#include "session/session.h"
#include "sim/control_unit.h"
#include "sim/fd_line.h"
#include "support/recording_display.h"
#include "support/wait_until.h"

namespace vpdiag::testing {
namespace {

using namespace std::chrono_literals;
// One plugged-in adapter: a pseudo-terminal with the unit serving its master.
struct Adapter {
    explicit Adapter(std::shared_ptr<vpsim::UnitLog> log)
        : pty(vpsim::Pty::Open()),
          line(std::make_unique<vpsim::FdLine>(pty.Master(), vpsim::ServeOptions{})),
          unit([this, log](std::stop_token st) {
              vpsim::RunUnit(*line, vpsim::DemoScenario(), log, st);
          }) {}
    ~Adapter() { Unplug(); }
    void Unplug() {
        if (!unit.joinable()) return;
        unit.request_stop();
        unit.join();
        line.reset();
        pty = vpsim::Pty::Open();  // the old terminal's master goes: a hang-up
    }
    vpsim::Pty pty;
    std::unique_ptr<vpsim::FdLine> line;
    std::jthread unit;
};

class AdapterTest : public ::testing::Test {
  protected:
    TransportFactory Factory() {
        return [this](const std::string&, Clock& clock) -> std::unique_ptr<Transport> {
            std::lock_guard lock(mutex_);
            adapters_.push_back(std::make_unique<Adapter>(log_));
            return std::make_unique<TermiosTransport>(adapters_.back()->pty.SlavePath(), clock);
        };
    }
    void Unplug() {
        std::lock_guard lock(mutex_);
        adapters_.back()->Unplug();
    }
    std::size_t Openings() {
        std::lock_guard lock(mutex_);
        return adapters_.size();
    }

    std::shared_ptr<vpsim::UnitLog> log_ = std::make_shared<vpsim::UnitLog>();
    std::mutex mutex_;
    std::vector<std::unique_ptr<Adapter>> adapters_;
    RecordingDisplay ui_;
};

TEST_F(AdapterTest, LostAdapterEndsTheDialogueAndStartOpensThePortAgain) {
    Session session(ui_, SystemClock(), Factory());
    session.Start("usb adapter");
    // On a pseudo-terminal the unit offers its synchronisation by itself.
    ASSERT_TRUE(log_->WaitForTesterBlocks(3, kHangGuard));

    Unplug();
    ASSERT_TRUE(
        WaitUntil([&] { return session.Status().state == LinkStatus::State::kAdapterLost; }));
    EXPECT_EQ(session.Status().problem, LinkStatus::Problem::kAdapterLost);
    EXPECT_TRUE(session.Port().Lost());
    EXPECT_FALSE(session.State().Linked);

    // Plugged back in: one press of "Start communication" links again.
    const std::size_t syncs = log_->Syncs();
    ui_.SetText(Control::Id_b, "");
    EXPECT_NO_THROW(session.StartCommunication());
    EXPECT_EQ(Openings(), 2u);
    EXPECT_TRUE(session.Port().Connected());
    EXPECT_FALSE(session.Port().Lost());
    ASSERT_TRUE(WaitUntil([&] { return log_->Syncs() > syncs && !session.State().IdentPhase; }));
    EXPECT_EQ(ui_.Text(Control::Id_b), vpsim::DemoScenario().boschNumber);
    EXPECT_EQ(session.Status().state, LinkStatus::State::kLinked);
}

TEST_F(AdapterTest, ClosingALostPortReportsNoPurgeError) {
    Session session(ui_, SystemClock(), Factory());
    session.Start("usb adapter");
    Unplug();
    ASSERT_TRUE(WaitUntil([&] { return session.Port().Lost(); }));
    EXPECT_NO_THROW(session.ClosePort());
    EXPECT_FALSE(session.Port().Connected());
}

}  // namespace
}  // namespace vpdiag::testing
