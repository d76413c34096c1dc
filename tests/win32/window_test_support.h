// Helpers of the Win32 window tests: a throw-away working folder, a scripted
// port factory, a stand-in for the unit on a link thread of its own, and the
// window read and driven through its handles as a user or a screen reader
// meets it.
#pragma once

#include <windows.h>

#include <commctrl.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "clock/virtual_clock.h"
#include "port/errors.h"
#include "support/scripted_line.h"
#include "support/unit_stand_in.h"
#include "trace/writer.h"
#include "win32/form1.h"
#include "win32/ids.h"
#include "win32/text.h"

namespace vpdiag::win32::testing {

using vpdiag::testing::ScriptedLine;
using vpdiag::testing::ScriptedTransport;
using Bytes = std::vector<std::uint8_t>;

// A fresh folder under %TEMP%, the working folder while it lives.
class WorkFolder {
  public:
    WorkFolder();
    ~WorkFolder();
    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;

    const std::wstring& Path() const { return path_; }
    void WritePortFile(const std::string& bytes) const;
    // The port file's bytes; nullopt when it does not exist.
    std::optional<std::string> ReadPortFile() const;

  private:
    std::wstring previous_;
    std::wstring path_;
};

// The unit's side of the scripted line, raising the receive events itself,
// one at a time, on the thread it runs on.
class Unit : public vpdiag::testing::UnitStandIn {
  public:
    Unit(std::shared_ptr<ScriptedLine> line, Session& session)
        : UnitStandIn(std::move(line), [&session](std::size_t n) { session.ReceiveEvent(n); }) {}
    // A whole unit block (length byte, counter, title, data, end byte).
    void Block(std::uint8_t counter, std::uint8_t title, Bytes data = {}) {
        UnitBlock(counter, title, std::move(data));
    }
};

// One message box the window asked for.
struct SeenBox {
    std::wstring text;
    std::wstring title;
    UINT flags;
    bool windowVisible;  // whether the main window was visible then
};

class WindowTest : public ::testing::Test {
  protected:
    WindowTest();
    ~WindowTest() override;

    // Opens the window with `portIni` as port.ini (none: no file). Ports
    // named in `openable` open on the scripted line; any other fails as a
    // missing device does.
    void Open(std::optional<std::string> portIni = "Com1",
              std::set<std::string> openable = {"Com1", "Com2", "Com3", "Com4"});

  public:
    // Serves the window's messages.
    static void Pump();
    // Serves them until `done` holds (a hang guard of 20 s only).
    static bool PumpUntil(const std::function<bool()>& done);

  protected:
    // Runs `work` on a thread of its own, the link thread, while the UI
    // thread serves nothing: a window that made the link thread wait for
    // it would hang here.
    static void OnLinkThread(const std::function<void()>& work);

    HWND Control(const char* name) const;
    std::wstring Text(const char* name) const;
    bool Visible(const char* name) const;
    bool Enabled(const char* name) const;
    std::wstring Hint(const char* name) const;
    UINT MenuState(UINT id) const;
    void Click(const char* name) const;
    void Command(UINT id) const;
    void Tick(Timer t) const;

    // "Start communication", then the unit's synchronisation and its four
    // identification blocks.
    void Identify();
    // "Check for errors", then the unit's answer: its fault data in blocks
    // and the block without data; then Timer2's tick.
    void ReadFaults(const Bytes& data);

    WorkFolder folder;
    VirtualClock clock;
    std::shared_ptr<ScriptedLine> line = std::make_shared<ScriptedLine>(&clock);
    std::mutex askedMutex;
    std::vector<std::string> asked;  // port names opened, in order
    std::vector<SeenBox> boxes;
    int boxAnswer = IDOK;
    bool realBoxes = false;             // the system's MessageBoxW instead of recording
    std::vector<std::wstring> opened;   // pages and folders opened
    std::vector<SerialDevice> present;  // the serial ports the machine lists
    // The session's protocol trace, when a test makes one before Open(); it
    // outlives the window, which listens to it.
    std::unique_ptr<trace::Recorder> recorder;
    std::unique_ptr<Form1> window;
    std::unique_ptr<Unit> unit;
};

}  // namespace vpdiag::win32::testing
