// Writes arbitrary bytes as port.ini in a working folder of the fuzzer's own
// and opens the port it names, as the window's start-up does. The hidden
// text box gets the whole file as it stands; the name tried is the file's
// first line, and nothing else; a name this tool can open is opened;
// anything else fails with the tool's own error. The transports are
// scripted: no device of the machine is ever opened. No sanitizer may report.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "clock/virtual_clock.h"
#include "kline/port_file.h"
#include "port/errors.h"
#include "port/port_name.h"
#include "session/session.h"
#include "support/scripted_line.h"

namespace {

namespace fs = std::filesystem;
using namespace vpdiag;

void Fail(const char* what) {
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

// Keeps what the opening shows: the hidden text box and the ticked name.
class OpeningDisplay : public Display {
  public:
    void SetText(Control c, const std::string& text) override {
        if (c == Control::memo) memo = text;
    }
    void SetVisible(Control, bool) override {}
    void SetEnabled(Control, bool) override {}
    void SetHint(Control, const std::string&) override {}
    void SwitchTimer(Timer, bool) override {}
    void TickPort(const std::string& name) override { ticks.push_back(name); }
    void ShowError(const std::string&) override {}

    std::string memo;
    std::vector<std::string> ticks;
};

fs::path folder;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::string name = (fs::temp_directory_path() / "vpdiag-port-ini-fuzz-XXXXXX").string();
    if (::mkdtemp(name.data()) == nullptr) Fail("cannot make the fuzzer's working folder");
    folder = name;
    fs::current_path(folder);
    // On Windows a missing port.ini is looked for in the user's folder.
    ::setenv("APPDATA", name.c_str(), 1);
    std::atexit([] {
        std::error_code ec;
        fs::remove_all(folder, ec);
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::ofstream(folder / kPortFile, std::ios::binary | std::ios::trunc) << text;

    VirtualClock clock;
    auto line = std::make_shared<testing::ScriptedLine>(&clock);
    std::vector<std::string> tried;
    OpeningDisplay ui;
    Session session(
        ui, clock,
        [&](const std::string& name, Clock&) -> std::unique_ptr<Transport> {
            tried.push_back(name);
            if (ResolvePortName(name).kind != PortTarget::Kind::kDevice)
                throw SerialError(serial_msg::kOpen, 2);
            return std::make_unique<testing::ScriptedTransport>(line);
        },
        Session::Options::DrivenByCaller());
    bool opened = false;
    try {
        OpenPort(session.GetLink());
        opened = true;
    } catch (const DiagError&) {
    }
    const std::string name = FirstLine(text);
    if (ui.memo != text) Fail("the hidden text box does not hold the file as it stands");
    if (tried != std::vector<std::string>{name}) Fail("a name other than the first line was tried");
    if (name.find_first_of("\r\n") != std::string::npos) Fail("the name holds a line end");
    if (ui.ticks != std::vector<std::string>{name}) Fail("the menu was not given the name tried");
    const bool device = ResolvePortName(name).kind == PortTarget::Kind::kDevice;
    if (opened != device || session.Port().Connected() != device)
        Fail("a name was opened that names no device, or a device's name was not");
    session.ClosePort();
    return 0;
}
