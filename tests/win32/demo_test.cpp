// The window against the built-in demo unit, in real time: the port menu's
// "Demo", then a whole diagnosis as the mechanic runs it.
#include "sim/demo_transport.h"
#include "window_test_support.h"

namespace vpdiag::win32::testing {
namespace {

TEST(DemoWindow, DemoFromThePortMenuIdentifiesAndReadsFaults) {
    WorkFolder folder;
    Form1::Options o;
    o.factory = DemoAwareTransportFactory();
    o.settingsFile = folder.Path() + L"\\settings.ini";
    std::vector<std::wstring> boxes;
    o.messageBox = [&boxes](HWND, const std::wstring& text, const std::wstring&, UINT) {
        boxes.push_back(text);
        return IDOK;
    };
    Form1 window(std::move(o));  // no port.ini yet: one box
    ASSERT_EQ(boxes.size(), 1u);

    HMENU ports = window.PortMenu();
    SendMessageW(window.Window(), WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(ports), 1);
    const UINT demo = GetMenuItemID(ports, GetMenuItemCount(ports) - 1);
    SendMessageW(window.Window(), WM_COMMAND, MAKEWPARAM(demo, 0), 0);
    // No port.ini in the folder: the choice goes to the user's own.
    EXPECT_EQ(folder.ReadUsersPortFile(), std::string("Demo"));
    EXPECT_TRUE(GetMenuState(ports, demo, MF_BYCOMMAND) & MF_CHECKED);

    const auto text = [&](Control c) {
        wchar_t buffer[256] = {};
        GetWindowTextW(window.ControlWindow(c), buffer, 256);
        return std::wstring(buffer);
    };
    SendMessageW(window.ControlWindow(Control::Button3), BM_CLICK, 0, 0);
    ASSERT_TRUE(WindowTest::PumpUntil([&] { return !text(Control::Id_b).empty(); }));
    EXPECT_FALSE(text(Control::Or_name).empty());
    ASSERT_TRUE(WindowTest::PumpUntil(
        [&] { return IsWindowEnabled(window.ControlWindow(Control::Button4)) != 0; }));

    SendMessageW(window.ControlWindow(Control::Button4), BM_CLICK, 0, 0);
    // The demo holds 57, 5A and 52; Timer2 is a real timer here.
    const auto shown = [&](Control c) {
        return (GetWindowLongW(window.ControlWindow(c), GWL_STYLE) & WS_VISIBLE) != 0;
    };
    ASSERT_TRUE(WindowTest::PumpUntil([&] {
        return shown(Control::t57) && shown(Control::t5a) && shown(Control::t52) &&
               !window.TimerRunning(Timer::Timer2);
    }));
    EXPECT_FALSE(shown(Control::t50));
    EXPECT_EQ(boxes.size(), 1u) << "no error on the way";
}

}  // namespace
}  // namespace vpdiag::win32::testing
