// The status line behind a USB adapter's latency timer: the presenter over a
// session with the simulated unit behind an adapter profile, on virtual time
// that the unit and the test share.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>

#include "clock/lockstep_clock.h"
#include "clock/virtual_clock.h"
#include "port/errors.h"
#include "presentation/presenter.h"
#include "recording_view.h"
#include "sim/adapter_profile.h"
#include "sim/demo_transport.h"

namespace vpdiag::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using presentation::Form1Presenter;

// port.ini in a folder of the test's own, as the presenter's start-up reads it.
class PortFileFolder {
  public:
    explicit PortFileFolder(const std::string& port = "Com1") : previous_(fs::current_path()) {
        std::random_device random;
        do {
            dir_ = fs::temp_directory_path() / ("vpdiag-adapter-" + std::to_string(random()));
        } while (!fs::create_directory(dir_));
        fs::current_path(dir_);
        std::ofstream("port.ini", std::ios::binary) << port;
    }
    ~PortFileFolder() {
        fs::current_path(previous_);
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

  private:
    fs::path previous_;
    fs::path dir_;
};

struct Case {
    const char* profile;
    bool named;  // the status line names the latency timer
};

class AdapterDelay : public ::testing::TestWithParam<Case> {};

TEST_P(AdapterDelay, TheStatusLineNamesALatencyTimerWithTheDelay) {
    PortFileFolder folder;
    LockstepClock clock;
    LockstepClock::Participant self(clock);
    RecordingView view;
    auto log = std::make_shared<vpsim::UnitLog>();
    const vpsim::AdapterProfile* adapter = vpsim::FindAdapterProfile(GetParam().profile);
    ASSERT_NE(adapter, nullptr);

    Form1Presenter::Options o;
    o.factory = [&](const std::string&, Clock&) {
        DemoOptions d;
        d.adapter = adapter;
        d.clock = &clock;
        return OpenDemoTransport(vpsim::DemoScenario(), log, d);
    };
    o.clock = &clock;
    o.session = Session::Options::DrivenByCaller();
    o.wake = [] {};
    o.listDevices = [] { return std::vector<SerialDevice>{}; };
    o.version = "1";
    auto presenter = std::make_unique<Form1Presenter>(view, std::move(o));
    presenter->Start();
    presenter->Button3Click();

    // The identification and some acknowledge blocks: well over 50 echoes.
    Session& session = presenter->GetSession();
    ComPort& port = session.Port();
    const auto until = clock.Now() + 20s;
    while (clock.Now() < until && log->Get().testerBlocks.size() < 30) {
        if (const std::size_t n = port.BytesWaiting()) {
            session.ReceiveEvent(n);
            continue;
        }
        clock.WaitUntil(clock.Now() + 1ms, [&] { return port.BytesWaiting() > 0; });
    }
    ASSERT_GE(log->Get().testerBlocks.size(), 30u);
    clock.WaitMs(300);  // past the status line's paint interval
    presenter->Drain();

    const presentation::StatusLine& status = presenter->ShownStatus();
    EXPECT_EQ(status.line.find("Linked"), 0u) << status.line;
    EXPECT_EQ(status.line.find("latency") != std::string::npos, GetParam().named) << status.line;
    const LinkStatus s = session.Status();
    if (GetParam().named) {
        // The figure named is the largest delay: a 16 ms timer holds an echo
        // up to 16 ms, and the link looks every millisecond.
        EXPECT_GT(s.echoDelayMs, 5.0);
        EXPECT_LE(s.echoDelayMs, 18.0);
        char ms[16];
        std::snprintf(ms, sizeof ms, "%.0f ms late", s.echoDelayMs);
        EXPECT_NE(status.line.find(ms), std::string::npos) << status.line;
        EXPECT_NE(status.full.find("Latency Timer"), std::string::npos) << status.full;
    } else {
        EXPECT_LT(s.lateEchoes, presentation::kLateEchoesNamed);
    }
    presenter.reset();  // the unit stops while this thread still takes part
}

INSTANTIATE_TEST_SUITE_P(Adapters, AdapterDelay,
                         ::testing::Values(Case{"ftdi", true}, Case{"ftdi-1ms", false},
                                           Case{"ideal", false}),
                         [](const auto& info) {
                             std::string n = info.param.profile;
                             std::replace(n.begin(), n.end(), '-', '_');
                             return n;
                         });

// An adapter that brltty takes for a braille display is listed, then gone
// when the port opens: with brltty installed the status line says so.
struct BrlttyCase {
    const char* name;
    bool installed;
    std::chrono::seconds listedBefore;  // how long before the opening it was listed
    bool named;
};

class TakenByBrltty : public ::testing::TestWithParam<BrlttyCase> {};

TEST_P(TakenByBrltty, TheStatusLineNamesBrltty) {
    const std::string adapter = "/dev/serial/by-id/usb-1a86_USB_Serial-if00-port0";
    PortFileFolder folder(adapter);
    VirtualClock clock;
    RecordingView view;
    int probes = 0;
    Form1Presenter::Options o;
    o.factory = [](const std::string&, Clock&) -> std::unique_ptr<Transport> {
        throw SerialError(serial_msg::kOpen, ENOENT);  // gone
    };
    o.clock = &clock;
    o.session = Session::Options::DrivenByCaller();
    o.wake = [] {};
    o.listDevices = [&] { return std::vector<SerialDevice>{{adapter, "USB Serial"}}; };
    o.brlttyInstalled = [&] {
        ++probes;
        return GetParam().installed;
    };
    o.version = "1";
    auto presenter = std::make_unique<Form1Presenter>(view, std::move(o));
    presenter->PortMenuOpening();  // listed
    clock.WaitMs(static_cast<std::uint16_t>(GetParam().listedBefore.count() * 1000));
    presenter->Start();  // the port does not open: no such device
    presenter->Drain();

    const presentation::StatusLine& status = presenter->ShownStatus();
    EXPECT_EQ(presenter->GetSession().Status().problem, LinkStatus::Problem::kNoDevice);
    EXPECT_EQ(status.line.find("likely taken by brltty") != std::string::npos, GetParam().named)
        << status.line;
    EXPECT_EQ(status.full.find("sudo apt remove brltty") != std::string::npos, GetParam().named)
        << status.full;
    EXPECT_LE(probes, 1);  // asked once at most
}

INSTANTIATE_TEST_SUITE_P(Cases, TakenByBrltty,
                         ::testing::Values(BrlttyCase{"seconds_after", true, 2s, true},
                                           BrlttyCase{"not_installed", false, 2s, false},
                                           BrlttyCase{"long_listed", true, 60s, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vpdiag::testing
