// The window's Display: changes made on the link thread reach the window in
// the order made, one posted message per batch, applied on the UI thread
// only, and the link thread never waits for the UI thread.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "win32/win32_display.h"

namespace vpdiag::win32 {
namespace {

// Records what it is told, and on which thread.
class RecordingTarget : public DisplayTarget {
  public:
    std::vector<std::string> seen;
    std::vector<DWORD> threads;

    void ApplyText(Control c, const std::string& text) override {
        Note(std::string(ControlName(c)) + "=" + text);
    }
    void ApplyVisible(Control c, bool v) override {
        Note(std::string(ControlName(c)) + (v ? " shown" : " hidden"));
    }
    void ApplyEnabled(Control c, bool e) override {
        Note(std::string(ControlName(c)) + (e ? " enabled" : " disabled"));
    }
    void ApplyHint(Control c, const std::string& text) override {
        Note(std::string(ControlName(c)) + " hint " + text);
    }
    void ApplyTimer(Timer t, bool on) override {
        Note(std::string(t == Timer::timer1 ? "timer1" : "Timer2") + (on ? " on" : " off"));
    }
    void ApplyTickPort(const std::string& name) override { Note("tick " + name); }
    void ApplyError(const std::string& text) override { Note("error " + text); }

  private:
    void Note(std::string s) {
        seen.push_back(std::move(s));
        threads.push_back(GetCurrentThreadId());
    }
};

// The message-only window's procedure: it drains the display, as the main
// window's does.
LRESULT CALLBACK Procedure(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == Win32Display::kDrainMessage) {
        reinterpret_cast<Win32Display*>(GetWindowLongPtrW(h, GWLP_USERDATA))->Drain();
        return 0;
    }
    return DefWindowProcW(h, m, w, l);
}

class DisplayTest : public ::testing::Test {
  protected:
    DisplayTest() {
        WNDCLASSW wc{};
        wc.lpfnWndProc = Procedure;
        wc.lpszClassName = L"VpdiagDisplayTest";
        RegisterClassW(&wc);
        window_ = CreateWindowW(L"VpdiagDisplayTest", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                nullptr, nullptr);
        SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&display));
        display.Attach(window_);
    }
    ~DisplayTest() override { DestroyWindow(window_); }

    static void Pump() {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    }

    RecordingTarget target;
    Win32Display display{target};
    HWND window_ = nullptr;
};

TEST_F(DisplayTest, LinkThreadChangesArriveInOrderOnTheUiThread) {
    // The UI thread serves nothing while the link thread works: a display
    // that waited for it would hang in join().
    std::thread link([this] {
        for (int i = 0; i < 1000; ++i) display.SetText(Control::Memo2, std::to_string(i));
        display.SetVisible(Control::t50, true);
        display.SetEnabled(Control::Button3, false);
        display.SetHint(Control::t50, "Сетчик ошибок 7");
        display.SwitchTimer(Timer::Timer2, true);
        display.TickPort("Com2");
        display.ShowError("Cannot open file port.ini");
    });
    link.join();
    EXPECT_TRUE(target.seen.empty()) << "nothing applied on the link thread";
    EXPECT_EQ(display.PostedDrains(), 1u) << "one message for the whole batch";

    Pump();
    ASSERT_EQ(target.seen.size(), 1006u);
    for (int i = 0; i < 1000; ++i) EXPECT_EQ(target.seen[i], "Memo2=" + std::to_string(i));
    EXPECT_EQ(target.seen[1000], "t50 shown");
    EXPECT_EQ(target.seen[1001], "Button3 disabled");
    EXPECT_EQ(target.seen[1002], "t50 hint Сетчик ошибок 7");
    EXPECT_EQ(target.seen[1003], "Timer2 on");
    EXPECT_EQ(target.seen[1004], "tick Com2");
    EXPECT_EQ(target.seen[1005], "error Cannot open file port.ini");
    for (DWORD t : target.threads) EXPECT_EQ(t, GetCurrentThreadId());
}

TEST_F(DisplayTest, UiChangeAppliesAtOnceAfterEverythingQueued) {
    std::thread link([this] { display.SetText(Control::Memo2, "from the link"); });
    link.join();
    display.SetText(Control::Memo2, "from a handler");
    ASSERT_EQ(target.seen.size(), 2u);
    EXPECT_EQ(target.seen[0], "Memo2=from the link");
    EXPECT_EQ(target.seen[1], "Memo2=from a handler");
    Pump();  // the posted drain finds nothing left
    EXPECT_EQ(target.seen.size(), 2u);
}

TEST_F(DisplayTest, ABatchAfterADrainPostsAgain) {
    std::thread([this] { display.SetText(Control::Id, "a"); }).join();
    Pump();
    std::thread([this] { display.SetText(Control::Id, "b"); }).join();
    EXPECT_EQ(display.PostedDrains(), 2u);
    Pump();
    EXPECT_EQ(target.seen, (std::vector<std::string>{"Id=a", "Id=b"}));
}

}  // namespace
}  // namespace vpdiag::win32
