// The window's decisions, without a window: the presenter over a session on
// a scripted line and the virtual clock, with a view that records.
#include "presentation/presenter.h"
#include "port/error_codes.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <thread>

#include "clock/virtual_clock.h"
#include "faults/catalogue.h"
#include "port/errors.h"
#include "presentation/layout.h"
#include "recording_view.h"
#include "support/scripted_line.h"
#include "support/unit_stand_in.h"

namespace vpdiag::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using presentation::Form1Presenter;
using presentation::MessageKind;
using Bytes = std::vector<std::uint8_t>;

class MemorySettings : public presentation::Settings {
  public:
    std::optional<std::string> Get(std::string_view key) const override {
        auto it = values.find(std::string(key));
        if (it == values.end()) return std::nullopt;
        return it->second;
    }
    void Set(std::string_view key, const std::string& value) override {
        values[std::string(key)] = value;
    }
    std::map<std::string, std::string> values;
};

// A working directory of the test's own, with or without a port.ini.
class WorkDir {
  public:
    WorkDir() : previous_(fs::current_path()) {
        // ctest runs every case as its own process at once with the others:
        // the folder must be unique across processes, not only in this one.
        // create_directory() is false for a folder that was already there.
        std::random_device random;
        do {
            dir_ = fs::temp_directory_path() / ("vpdiag-presenter-" + std::to_string(random()));
        } while (!fs::create_directory(dir_));
        fs::current_path(dir_);
    }
    ~WorkDir() {
        fs::current_path(previous_);
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    void WritePortFile(const std::string& text) const {
        std::ofstream(dir_ / "port.ini", std::ios::binary) << text;
    }
    std::string ReadPortFile() const {
        std::ifstream in(dir_ / "port.ini", std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    fs::path Path() const { return dir_; }

  private:
    fs::path previous_;
    fs::path dir_;
};

Bytes Seq(std::uint8_t from, int n) {
    Bytes b;
    for (int i = 0; i < n; ++i) b.push_back(static_cast<std::uint8_t>(from + i));
    return b;
}
Bytes Record(std::uint8_t code, std::uint8_t count) { return {code, count, 1, 2, 3, 4, 5, 6}; }

class PresenterTest : public ::testing::Test {
  protected:
    explicit PresenterTest(const char* portFile = "Com1") {
        if (portFile) dir.WritePortFile(portFile);
    }

    // The presenter as a window makes it, and its start-up.
    void Start() {
        Form1Presenter::Options o;
        o.factory = [this](const std::string& name, Clock&) -> std::unique_ptr<Transport> {
            opened.push_back(name);
            if (unopenable.count(name)) throw SerialError(serial_msg::kOpen, 2);
            return std::make_unique<ScriptedTransport>(line);
        };
        o.clock = &clock;
        o.session = Session::Options::DrivenByCaller();
        o.settings = &settings;
        o.wake = [this] {
            {
                std::lock_guard lock(wakeMutex);
                ++wakes;
            }
            woken.notify_all();
        };
        o.listDevices = [this] {
            ++listings;
            return devices;
        };
        o.programTitle = "vpdiag";
        o.version = "1.2.3";
        o.onLanguage = [this](UiLanguage lang) { languages.push_back(lang); };
        o.latencyTimerOf = [this](const std::string&) { return latencyTimer; };
        o.brlttyInstalled = [this] {
            ++brlttyProbes;
            return brlttyInstalled;
        };
        o.watchDevices = [this](std::function<void()> changed) {
            devicesChanged = std::move(changed);
            return std::make_unique<DeviceWatcher>();
        };
        presenter = std::make_unique<Form1Presenter>(view, std::move(o));
        presenter->Start();
    }
    Session& session() { return presenter->GetSession(); }

    // "Start communication", the unit's synchronisation and its four
    // identification blocks.
    void Identify() {
        presenter->Button3Click();
        unit.Synchronise();
        unit.UnitBlock(0, 0xF6, Seq('1', 5));
        unit.UnitBlock(2, 0xF6, Seq('1', 13));
        unit.UnitBlock(4, 0xF6, Seq('A', 10));
        unit.UnitBlock(6, 0xF6, Seq('0', 13));
        counter_ = 8;
    }
    // "Check for errors" and the unit's answer, then Timer2's tick.
    void ReadFaults(const std::vector<Bytes>& blocks) {
        presenter->Button4Click();
        unit.UnitBlock(Next(), 0x09);
        for (const Bytes& data : blocks) unit.UnitBlock(Next(), 0xFC, data);
        unit.UnitBlock(Next(), 0xFC);
        if (view.timerOn[Timer::Timer2]) presenter->Timer2Timer();
    }
    std::uint8_t Next() {
        const std::uint8_t c = counter_;
        counter_ = static_cast<std::uint8_t>(counter_ + 2);
        return c;
    }

    WorkDir dir;
    VirtualClock clock;
    std::shared_ptr<ScriptedLine> line = std::make_shared<ScriptedLine>(&clock);
    RecordingView view;
    MemorySettings settings;
    std::vector<SerialDevice> devices;
    std::set<std::string> unopenable;
    std::vector<std::string> opened;
    std::vector<UiLanguage> languages;
    std::optional<int> latencyTimer;  // of the adapter behind every port
    bool brlttyInstalled = false;
    int brlttyProbes = 0;
    int listings = 0;
    // What the presenter's device watcher calls; the test calls it instead.
    std::function<void()> devicesChanged;
    int wakes = 0;  // written under wakeMutex, from any thread
    std::mutex wakeMutex;
    std::condition_variable woken;
    std::unique_ptr<Form1Presenter> presenter;
    UnitStandIn unit{line, [this](std::size_t n) { session().ReceiveEvent(n); }};

  private:
    std::uint8_t counter_ = 0;
};

TEST_F(PresenterTest, StartUpShowsTheWindowAsLaidOutWithThePortOfPortIni) {
    Start();
    // Every caption of the layout, as specified.
    EXPECT_EQ(view.Text("Form1"), "Diagnostics VR - VP diesel pumps");
    EXPECT_EQ(view.Text("Button3"), "Start communication ");
    EXPECT_EQ(view.Text("Label2"), "Bosch number  ");
    EXPECT_EQ(view.Text("N2"), "Настройки");
    EXPECT_EQ(view.Text("Exit1"), "Выход");
    EXPECT_TRUE(view.Checked("LanguageAsSpecified1"));
    // FormCreate: the port opened, its item ticked, Button4 shown and disabled.
    EXPECT_EQ(opened, std::vector<std::string>{"Com1"});
    EXPECT_EQ(view.TickedPorts(), std::vector<std::string>{"Com1"});
    EXPECT_EQ(view.Text("memo"), "Com1");
    EXPECT_TRUE(view.Visible("Button4"));
    EXPECT_TRUE(view.messages.empty());
    EXPECT_EQ(view.Status().line, "Port open | Com1 | normal priority");
    // The trace is not kept: its item is greyed.
    EXPECT_FALSE(view.Enabled("Trace1"));
}

class NoPortFileTest : public PresenterTest {
  protected:
    NoPortFileTest() : PresenterTest(nullptr) {}
};

TEST_F(NoPortFileTest, TheErrorBoxComesAndButton4StaysHidden) {
    Start();
    ASSERT_EQ(view.messages.size(), 1u);
    EXPECT_EQ(view.messages[0].kind, MessageKind::kError);
    EXPECT_EQ(view.messages[0].title, "vpdiag");
    EXPECT_EQ(view.messages[0].text, "Cannot open file port.ini.");
    EXPECT_FALSE(view.Visible("Button4"));
    EXPECT_TRUE(view.TickedPorts().empty());
    EXPECT_TRUE(opened.empty());
    EXPECT_EQ(view.Status().line,
              "Port closed \u2014 Cannot open file port.ini | no port | normal priority");
}

TEST_F(PresenterTest, IdentificationFillsTheFieldsAndEnablesTheRequests) {
    Start();
    Identify();
    EXPECT_EQ(view.Text("Or_name"), "12345");
    EXPECT_FALSE(view.Text("Id").empty());
    EXPECT_FALSE(view.Text("S_n").empty());
    EXPECT_FALSE(view.Text("Id_b").empty());
    EXPECT_TRUE(view.Enabled("Button4"));
    EXPECT_TRUE(view.Enabled("Button1"));
    EXPECT_FALSE(view.Enabled("Button3"));
    EXPECT_TRUE(view.timerOn[Timer::timer1]);
    EXPECT_EQ(view.Status().line.rfind("Linked: ", 0), 0u) << view.Status().line;
}

TEST_F(PresenterTest, AFaultReadShowsButtonsHintsAndWhatHasNoButton) {
    Start();
    Identify();
    presenter->Button4Click();
    unit.UnitBlock(8, 0x09);
    EXPECT_EQ(view.Text("Memo2"), "Проверка Ошибок");
    unit.UnitBlock(10, 0xFC, Record(0x5A, 3));
    unit.UnitBlock(12, 0xFC, Record(0x60, 1));
    unit.UnitBlock(14, 0xFC);
    ASSERT_TRUE(view.timerOn[Timer::Timer2]);
    EXPECT_EQ(view.Hint("t5a"), "");  // the hints come 50 ms later
    presenter->Timer2Timer();
    EXPECT_FALSE(view.timerOn[Timer::Timer2]);
    EXPECT_TRUE(view.Visible("t5a"));
    EXPECT_FALSE(view.Visible("t50"));
    EXPECT_EQ(view.Hint("t5a"), "Сетчик ошибок 3");
    // The count is read out with the button, without hovering.
    EXPECT_EQ(view.Accessible("t5a"),
              std::make_pair(std::string("Fault code 0x5A"), std::string("Сетчик ошибок 3")));
    EXPECT_NE(view.Status().line.find("no button for: 0x60"), std::string::npos)
        << view.Status().line;

    // A button shows its entry, and the mechanic reads it from the start.
    view.ClearCalls();
    presenter->FaultButtonClick(0x5A);
    EXPECT_EQ(view.Text("Memo2"), FaultCatalogueText(0x5A, CatalogueLanguage::kAsSpecified));
    EXPECT_EQ(view.Calls("focus", "Memo2"), 1);
}

struct ClearCase {
    const char* name;
    bool answer;
    std::uint8_t title;  // of the tester's next block
};
void PrintTo(const ClearCase& c, std::ostream* os) { *os << c.name; }

class ClearTest : public PresenterTest, public ::testing::WithParamInterface<ClearCase> {};

TEST_P(ClearTest, ClearErrorsAsksFirstAndClearsOnlyOnYes) {
    Start();
    Identify();
    view.confirmAnswer = GetParam().answer;
    presenter->Button1Click();
    ASSERT_EQ(view.Calls("confirm"), 1);
    EXPECT_EQ(view.calls.back().name, "vpdiag");
    EXPECT_EQ(view.calls.back().value, "Стереть ошибки в памяти блока управления?");
    const Bytes sent = unit.UnitBlock(8, 0x09);
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_EQ(sent[2], GetParam().title);
}

INSTANTIATE_TEST_SUITE_P(Answers, ClearTest,
                         ::testing::Values(ClearCase{"yes", true, 0x05},
                                           ClearCase{"no", false, 0x09}));

TEST_F(PresenterTest, TheWatchdogGivesStartBackWhenTheBlocksStop) {
    Start();
    Identify();
    presenter->timer1Timer();  // blocks came since the start: it goes on
    EXPECT_TRUE(view.timerOn[Timer::timer1]);
    EXPECT_FALSE(view.Enabled("Button3"));
    presenter->timer1Timer();  // none since the last tick
    EXPECT_FALSE(view.timerOn[Timer::timer1]);
    EXPECT_TRUE(view.Enabled("Button3"));
    EXPECT_EQ(view.Status().line.rfind("Stalled", 0), 0u) << view.Status().line;
}

TEST_F(PresenterTest, APortChoiceIsWrittenTickedAndOpened) {
    Start();
    view.Type("Memo2", "a note");
    presenter->PortChosen("Com2");
    EXPECT_EQ(dir.ReadPortFile(), "Com2");
    EXPECT_EQ(view.TickedPorts(), std::vector<std::string>{"Com2"});
    EXPECT_EQ(view.Text("memo"), "Com2");
    EXPECT_EQ(view.Text("Memo2"), "");
    EXPECT_EQ(opened.back(), "Com2");
    // The same choice again opens it again, and clears Memo2 again.
    view.Type("Memo2", "another");
    presenter->PortChosen("Com2");
    EXPECT_EQ(std::count(opened.begin(), opened.end(), "Com2"), 2);
    EXPECT_EQ(view.Text("Memo2"), "");
    EXPECT_TRUE(view.messages.empty());
}

TEST_F(PresenterTest, APortFileThatCannotBeWrittenKeepsThePortOpen) {
    Start();
    fs::remove(dir.Path() / "port.ini");
    fs::create_directory(dir.Path() / "port.ini");
    presenter->PortChosen("Com3");
    ASSERT_EQ(view.messages.size(), 1u);
    EXPECT_EQ(view.messages[0].text, "Cannot create file port.ini.");
    // The tick and memo show the choice; the port stays the former one.
    EXPECT_EQ(view.TickedPorts(), std::vector<std::string>{"Com3"});
    EXPECT_EQ(view.Text("memo"), "Com3");
    EXPECT_EQ(opened, std::vector<std::string>{"Com1"});
    EXPECT_TRUE(session().Port().Connected());
}

TEST_F(PresenterTest, APortThatWillNotOpenShowsItsStepInTheChosenLanguage) {
    Start();
    unopenable = {"Com4"};
    presenter->LanguageChosen(UiLanguage::kRussian);
    presenter->PortChosen("Com4");
    ASSERT_EQ(view.messages.size(), 1u);
    EXPECT_EQ(view.messages[0].text,
              WithSystemText("Не удалось открыть COM-порт (код ошибки: 2)", 2));
    EXPECT_EQ(view.Status().line.rfind("Порт закрыт", 0), 0u) << view.Status().line;
}

TEST_F(PresenterTest, ThePortMenuListsThePortsPresentAndTicksWithoutLetterCase) {
    devices = {{"COM5", "USB Serial Port"}, {"/dev/ttyUSB0", "Tom & Jerry's cable"}};
    Start();
    presenter->PortMenuOpening();
    ASSERT_EQ(view.portsExtra.size(), 3u);
    EXPECT_EQ(view.portsExtra[0].caption, "COM5 \u2014 USB Serial Port");
    EXPECT_EQ(view.portsExtra[1].caption, "/dev/ttyUSB0 \u2014 Tom && Jerry's cable");
    EXPECT_EQ(view.portsExtra[2].name, "Demo");
    presenter->PortChosen("com5");
    EXPECT_EQ(view.TickedPorts(), std::vector<std::string>{"COM5"});
    // The adapter's description follows the port into the status line.
    EXPECT_NE(view.Status().line.find("com5 (USB Serial Port)"), std::string::npos)
        << view.Status().line;
    // A name no item carries leaves the ticks as they were.
    dir.WritePortFile("COM9");
    presenter->PortChosen("COM9");
    EXPECT_EQ(view.TickedPorts(), std::vector<std::string>{"COM5"});
}

// A CH340 cable plugged in while the window is open, with no port opened on
// it: brltty takes it for a braille display and it goes again.
const std::string kCh340 = "/dev/serial/by-id/usb-1a86_USB_Serial-if00-port0";

bool NamesBrltty(const presentation::StatusLine& status, const std::string& device) {
    return status.full.find(device + " went away right after it appeared") != std::string::npos &&
           status.full.find("sudo apt remove brltty") != std::string::npos;
}

struct GoneCase {
    const char* name;
    bool installed;
    std::chrono::seconds goneAfter;
    bool named;
};

class DeviceGoneTest : public PresenterTest, public ::testing::WithParamInterface<GoneCase> {};

TEST_P(DeviceGoneTest, TheStatusLineNamesBrlttyThoughNoPortFailed) {
    brlttyInstalled = GetParam().installed;
    Start();
    devices = {{kCh340, "USB Serial"}};
    devicesChanged();
    // The menu shows the adapter without being opened again.
    ASSERT_EQ(view.portsExtra.size(), 2u);
    EXPECT_EQ(view.portsExtra[0].name, kCh340);

    clock.Advance(GetParam().goneAfter);
    devices.clear();
    devicesChanged();
    EXPECT_EQ(view.portsExtra.size(), 1u);
    EXPECT_EQ(NamesBrltty(view.Status(), kCh340), GetParam().named) << view.Status().full;
    EXPECT_EQ(view.Status().line.find("likely taken by brltty") != std::string::npos,
              GetParam().named)
        << view.Status().line;
    // The port of port.ini is as it was.
    EXPECT_EQ(view.Status().line.rfind("Port open", 0), 0u) << view.Status().line;
    EXPECT_NE(view.Status().line.find(" | Com1 | normal priority"), std::string::npos)
        << view.Status().line;
    EXPECT_LE(brlttyProbes, 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, DeviceGoneTest,
                         ::testing::Values(GoneCase{"second_after", true, 1s, true},
                                           GoneCase{"not_installed", false, 1s, false},
                                           GoneCase{"long_after", true, 30s, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PresenterTest, TheNoteOfAVanishedDeviceStaysUntilAPortIsChosenOrItComesBack) {
    brlttyInstalled = true;
    devices = {{"/dev/ttyS0", ""}};
    Start();
    auto plug = [&](bool in) {
        devices = {{"/dev/ttyS0", ""}};
        if (in) devices.push_back({kCh340, "USB Serial"});
        devicesChanged();
    };
    plug(true);
    clock.Advance(1s);
    plug(false);
    ASSERT_TRUE(NamesBrltty(view.Status(), kCh340)) << view.Status().full;
    // Kept through other events and the dialogue's changes.
    devicesChanged();
    Identify();
    EXPECT_TRUE(NamesBrltty(view.Status(), kCh340)) << view.Status().full;

    // Plugged in again a minute later, after brltty was removed: the note
    // goes. Taken again a second later (brltty still there after all): it
    // is named again, counted from its return, not its first listing.
    clock.Advance(60s);
    plug(true);
    EXPECT_FALSE(NamesBrltty(view.Status(), kCh340)) << view.Status().full;
    clock.Advance(1s);
    plug(false);
    EXPECT_TRUE(NamesBrltty(view.Status(), kCh340)) << view.Status().full;

    dir.WritePortFile("Com2");
    presenter->PortChosen("Com2");
    EXPECT_FALSE(NamesBrltty(view.Status(), kCh340)) << view.Status().full;
    EXPECT_EQ(view.Status().line, "Port open | Com2 | normal priority");
    EXPECT_EQ(brlttyProbes, 1);
}

TEST_F(PresenterTest, TheNoteOfAVanishedDeviceEndsWhenThePortOpens) {
    brlttyInstalled = true;
    unopenable = {"Com1"};
    Start();
    view.messages.clear();  // the port's error box
    devices = {{kCh340, "USB Serial"}};
    devicesChanged();
    clock.Advance(1s);
    devices.clear();
    devicesChanged();
    ASSERT_TRUE(NamesBrltty(view.Status(), kCh340)) << view.Status().full;

    // "Start communication" opens the port of port.ini again, and it opens.
    unopenable.clear();
    presenter->Button3Click();
    EXPECT_FALSE(NamesBrltty(view.Status(), kCh340)) << view.Status().full;
    EXPECT_NE(view.Status().line.find(" | Com1 | "), std::string::npos) << view.Status().line;
}

TEST_F(PresenterTest, TheWatchersNewsWaitsForTheUiThreadAndABurstListsOnce) {
    Start();
    const int before = listings;
    const int wakesBefore = wakes;
    devices = {{kCh340, "USB Serial"}};
    std::thread watcher([&] {
        for (int i = 0; i < 3; ++i) devicesChanged();
    });
    watcher.join();
    // Nothing applied on the watcher's thread: the UI thread is woken once.
    EXPECT_EQ(listings, before);
    EXPECT_EQ(wakes, wakesBefore + 1);
    presenter->Drain();
    EXPECT_EQ(listings, before + 1);
    ASSERT_EQ(view.portsExtra.size(), 2u);
    EXPECT_EQ(view.portsExtra[0].name, kCh340);
}

TEST_F(PresenterTest, ALanguageIsStoredAndEveryTextFollowsIt) {
    Start();
    Identify();
    ReadFaults({Record(0x5A, 3)});
    presenter->FaultButtonClick(0x5A);
    view.ClearCalls();

    presenter->LanguageChosen(UiLanguage::kRussian);
    EXPECT_EQ(settings.values[kLanguageKey], "ru");
    EXPECT_EQ(languages.back(), UiLanguage::kRussian);
    EXPECT_TRUE(view.Checked("LanguageRussian1"));
    EXPECT_FALSE(view.Checked("LanguageAsSpecified1"));
    EXPECT_EQ(view.Text("status"), TrIn(UiLanguage::kRussian, "Form1", "Errors not found"));
    EXPECT_EQ(view.Text("Button3"), TrIn(UiLanguage::kRussian, "Form1", "Start communication "));
    // The entry on screen in the Russian catalogue, the hint's words too.
    EXPECT_EQ(view.Text("Memo2"), FaultCatalogueText(0x5A, CatalogueLanguage::kRussian));
    EXPECT_EQ(view.Hint("t5a"), TrIn(UiLanguage::kRussian, "vpdiag", "Сетчик ошибок ") + "3");
    EXPECT_EQ(session().GetCatalogueLanguage(), CatalogueLanguage::kRussian);

    // What the user typed stays.
    view.Type("Memo2", "my note");
    presenter->LanguageChosen(UiLanguage::kEnglish);
    EXPECT_EQ(view.Text("Memo2"), "my note");

    // The next start speaks the stored language.
    presenter.reset();
    Start();
    EXPECT_EQ(view.Text("Button3"), TrIn(UiLanguage::kEnglish, "Form1", "Start communication "));
    EXPECT_TRUE(view.Checked("LanguageEnglish1"));
}

TEST_F(PresenterTest, NothingIsSetAgainThatDidNotChange) {
    Start();
    Identify();
    view.ClearCalls();
    // A run of blocks: the count is painted a few times a second at most.
    const Clock::time_point from = clock.Now();
    constexpr int kBlocks = 40;
    for (int i = 0; i < kBlocks; ++i) {
        unit.UnitBlock(Next(), 0x09);
        presenter->Drain();
    }
    const auto elapsed = clock.Now() - from;
    const int paints = view.Calls("status");
    EXPECT_GE(paints, 1);
    EXPECT_LE(paints, 1 + elapsed / Form1Presenter::kStatusInterval);
    EXPECT_LT(paints, kBlocks / 2);
    EXPECT_EQ(view.Calls("visible"), 0);
    EXPECT_EQ(view.Calls("enabled"), 0);
    EXPECT_EQ(view.Calls("text"), 0);
}

TEST_F(PresenterTest, TheMakersPageOpensOnlyAsAWebAddress) {
    Start();
    presenter->Zelvansoftware1Click();
    presenter->Image1Click();
    EXPECT_EQ(view.opened, (std::vector<std::string>{presentation::kDefaultWebAddress,
                                                     presentation::kDefaultWebAddress}));
    settings.values[presentation::kWebAddressKey] = "file:///etc/passwd";
    presenter->Image1Click();
    EXPECT_EQ(view.opened.size(), 2u);
}

TEST_F(PresenterTest, TheSmallHandlersDoWhatTheMenuSays) {
    Start();
    presenter->About1Click();
    ASSERT_EQ(view.messages.size(), 1u);
    EXPECT_EQ(view.messages[0].title, "Подключение к насосу");
    EXPECT_EQ(view.messages[0].text, "Контакт 6 масса, Контакт 7 +12 вольт, Контакт 9 К-line");
    presenter->AboutVpdiag1Click();
    EXPECT_NE(view.messages[1].text.find("vpdiag 1.2.3"), std::string::npos);
    presenter->GroupBox2Click();
    EXPECT_EQ(view.calls.back().what, "repaint");
    EXPECT_EQ(view.calls.back().name, "t57");
    presenter->Exit1Click();
    EXPECT_TRUE(view.closed);
}

TEST_F(PresenterTest, ChangesFromTheLinkThreadWaitForTheDrainInOrder) {
    Start();
    view.ClearCalls();
    const int wakesBefore = wakes;
    Display& display = session().GetDisplay();
    std::thread link([&display] {
        display.SetText(Control::Or_name, "one");
        display.SetText(Control::Or_name, "two");
        display.SetVisible(Control::t50, true);
        display.ShowFailure(SerialError(serial_msg::kRead, 5));
    });
    link.join();
    // Nothing reached the view on the link thread; one wake for all of it.
    EXPECT_TRUE(view.calls.empty());
    EXPECT_EQ(wakes, wakesBefore + 1);
    presenter->LanguageChosen(UiLanguage::kRussian);  // worded when shown
    presenter->Drain();
    ASSERT_EQ(view.messages.size(), 1u);
    EXPECT_EQ(view.messages[0].text,
              WithSystemText(TrIn(UiLanguage::kRussian, "vpdiag", "ReadFile function failed") +
                                 " (код ошибки: 5)",
                             5));
    EXPECT_EQ(view.Text("Or_name"), "two");
    EXPECT_TRUE(view.Visible("t50"));
    std::vector<std::string> order;
    for (const auto& c : view.calls)
        if ((c.what == "text" || c.what == "visible") && (c.name == "Or_name" || c.name == "t50"))
            order.push_back(c.name + "=" + c.value);
    EXPECT_EQ(order, (std::vector<std::string>{"Or_name=one", "Or_name=two", "t50=1"}));
}

// An FTDI adapter whose latency timer Windows keeps above 2 ms is named in
// the status line as soon as its port is open.
TEST_F(PresenterTest, ALatencyTimerAbove2MsIsNamedWhenThePortOpens) {
    latencyTimer = 16;
    Start();
    EXPECT_EQ(view.Status().line,
              "Port open — The adapter's latency timer is set to 16 ms | Com1 | normal priority");
}

// Tools > Check adapter…: the dialogue's port is let go, checked on a thread
// of its own, and opened again; what was found comes in a message box.
class CheckAdapterTest : public PresenterTest {
  protected:
    // Tools > Check adapter…, with nothing left queued before it.
    void RunCheck() {
        presenter->Drain();
        wakesAtClick_ = wakes;
        presenter->CheckAdapter1Click();
    }
    // The check's thread queues its result and wakes the window: then it is
    // drained and shown.
    void AwaitResult() {
        {
            std::unique_lock lock(wakeMutex);
            // A guard against a hang only.
            ASSERT_TRUE(woken.wait_for(lock, std::chrono::seconds(30),
                                       [&] { return wakes > wakesAtClick_; }));
        }
        presenter->Drain();
        ASSERT_EQ(view.messages.size(), 1u);
    }
    std::string Shown() const { return view.messages.at(0).text; }

  private:
    int wakesAtClick_ = 0;
};

TEST_F(CheckAdapterTest, AWorkingAdapterIsSaidSoAndThePortOpensAgain) {
    Start();
    RunCheck();
    EXPECT_FALSE(view.Enabled("CheckAdapter1"));
    AwaitResult();
    EXPECT_EQ(view.messages[0].kind, MessageKind::kInformation);
    EXPECT_EQ(view.messages[0].title, "Check adapter");
    // (The driver's name, where given, is this machine's: not compared.)
    EXPECT_EQ(Shown().rfind("Port Com1 opened", 0), 0u) << Shown();
    EXPECT_NE(Shown().find("\nEcho: 8 of 8 bytes came back, equal"), std::string::npos) << Shown();
    EXPECT_NE(Shown().find("The adapter works"), std::string::npos) << Shown();
    // Opened at the start, by the check, and again after it.
    EXPECT_EQ(opened, (std::vector<std::string>{"Com1", "Com1", "Com1"}));
    EXPECT_TRUE(session().Port().Connected());
    EXPECT_EQ(view.Status().line, "Port open | Com1 | normal priority");
    EXPECT_TRUE(view.Enabled("CheckAdapter1"));
}

TEST_F(CheckAdapterTest, NoEchoIsAnErrorWithItsRemedy) {
    Start();
    line->echo = false;
    RunCheck();
    AwaitResult();
    EXPECT_EQ(view.messages[0].kind, MessageKind::kError);
    EXPECT_NE(Shown().find("\nEcho: 0 of "), std::string::npos) << Shown();
    EXPECT_NE(Shown().find("+12 V on pin 7"), std::string::npos) << Shown();
}

TEST_F(CheckAdapterTest, ARunningDialogueEndsOnlyOnceTheUserAgrees) {
    Start();
    Identify();
    view.confirmAnswer = false;
    presenter->CheckAdapter1Click();
    EXPECT_EQ(view.Calls("confirm"), 1);
    EXPECT_TRUE(view.messages.empty());
    EXPECT_EQ(opened.size(), 1u);
    EXPECT_TRUE(session().State().Linked);

    view.confirmAnswer = true;
    line->onWrite = nullptr;  // the unit's stand-in does not answer the check's bytes
    RunCheck();
    AwaitResult();
    EXPECT_EQ(view.messages[0].kind, MessageKind::kInformation) << Shown();
    EXPECT_EQ(opened.size(), 3u);
    EXPECT_EQ(view.Status().line, "Port open | Com1 | normal priority");
}

TEST_F(NoPortFileTest, TheCheckAsksForAPortFirst) {
    Start();
    view.messages.clear();
    presenter->CheckAdapter1Click();
    ASSERT_EQ(view.messages.size(), 1u);
    EXPECT_EQ(view.messages[0].kind, MessageKind::kWarning);
    EXPECT_NE(view.messages[0].text.find("Settings menu"), std::string::npos);
    EXPECT_TRUE(opened.empty());
}

}  // namespace
}  // namespace vpdiag::testing
