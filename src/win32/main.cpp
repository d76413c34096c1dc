// Program entry of vpdiag.exe: the one window and the message loop.
#include <windows.h>

#include <exception>
#include <memory>

#include "clock/clock.h"
#include "devices/serial_devices.h"
#include "sim/demo_transport.h"
#include "trace/writer.h"
#include "win32/error_box.h"
#include "win32/form1.h"
#include "win32/text.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int showCommand) {
    using namespace vpdiag::win32;
    try {
        Form1::Options options;
        // "Demo" in the port menu is the built-in simulated unit.
        options.factory = vpdiag::DemoAwareTransportFactory();
        options.session.realtime = true;
        // The protocol trace of this session; the tool works without it.
        // Made before the window: the port's thread appends to it until the
        // window has closed the port.
        std::unique_ptr<vpdiag::trace::Recorder> recorder;
        try {
            recorder = std::make_unique<vpdiag::trace::Recorder>(
                vpdiag::trace::WriterOptions{}, [] { return vpdiag::SystemClock().Now(); });
            recorder->Start();
            options.session.trace = &recorder->TraceSink();
            options.traceWriter = &recorder->TraceWriter();
        } catch (const std::exception&) {
            recorder.reset();
        }
        Form1 window(std::move(options));
        window.Show(showCommand);
        return Form1::RunMessageLoop(window.Window());
    } catch (const std::exception& e) {
        // Only the window's own creation can end up here.
        MessageBoxW(nullptr, Widen(e.what()).c_str(), Widen(ProgramTitle()).c_str(),
                    MB_OK | MB_ICONSTOP);
        return 1;
    }
}
