// The window follows the dialogue's changes: those made on the link thread
// reach its controls in the order made, on the UI thread only, after the
// presenter's drain is posted; the link thread never waits for the UI
// thread; a change made on the UI thread lands at once, after what was
// queued before it.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "win32/control_ids.h"
#include "window_test_support.h"

namespace vpdiag::win32::testing {
namespace {

// Records every text Memo2 is given, and on which thread.
struct TextLog {
    std::vector<std::wstring> texts;
    std::vector<DWORD> threads;
};

LRESULT CALLBACK RecordTexts(HWND h, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR log) {
    if (msg == WM_SETTEXT) {
        auto* l = reinterpret_cast<TextLog*>(log);
        l->texts.emplace_back(reinterpret_cast<const wchar_t*>(lp));
        l->threads.push_back(GetCurrentThreadId());
    }
    return DefSubclassProc(h, msg, wp, lp);
}

class DisplayTest : public WindowTest {
  protected:
    void SetUp() override {
        Open("Com1");
        ASSERT_TRUE(SetWindowSubclass(Control("Memo2"), RecordTexts, 1,
                                      reinterpret_cast<DWORD_PTR>(&memo2)));
    }
    void TearDown() override { RemoveWindowSubclass(Control("Memo2"), RecordTexts, 1); }
    Display& display() { return window->GetSession().GetDisplay(); }

    TextLog memo2;
};

TEST_F(DisplayTest, LinkThreadChangesArriveInOrderOnTheUiThread) {
    // The UI thread serves nothing while the link thread works: a window
    // that made it wait would hang in the join.
    OnLinkThread([this] {
        for (int i = 0; i < 1000; ++i) display().SetText(Control::Memo2, std::to_string(i));
        display().SetVisible(Control::t50, true);
        display().SetEnabled(Control::Button3, false);
        display().SetHint(Control::t50, "Сетчик ошибок 7");
        display().SwitchTimer(Timer::Timer2, true);
        display().TickPort("Com2");
        display().ShowError("Cannot open file port.ini");
    });
    EXPECT_TRUE(memo2.texts.empty()) << "nothing applied on the link thread";
    EXPECT_FALSE(Visible("t50"));

    Pump();
    ASSERT_EQ(memo2.texts.size(), 1000u);
    for (int i = 0; i < 1000; ++i)
        EXPECT_EQ(memo2.texts[static_cast<std::size_t>(i)], std::to_wstring(i));
    for (DWORD t : memo2.threads) EXPECT_EQ(t, GetCurrentThreadId());
    EXPECT_TRUE(Visible("t50"));
    EXPECT_FALSE(Enabled("Button3"));
    EXPECT_EQ(Hint("t50"), L"Сетчик ошибок 7");
    EXPECT_TRUE(window->TimerRunning(Timer::Timer2));
    EXPECT_TRUE(MenuState(IDM_Com21) & MF_CHECKED);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, L"Cannot open file port.ini.");
}

TEST_F(DisplayTest, UiChangeAppliesAtOnceAfterEverythingQueued) {
    OnLinkThread([this] { display().SetText(Control::Memo2, "from the link"); });
    display().SetText(Control::Memo2, "from a handler");
    ASSERT_EQ(memo2.texts.size(), 2u);
    EXPECT_EQ(memo2.texts[0], L"from the link");
    EXPECT_EQ(memo2.texts[1], L"from a handler");
    Pump();  // the posted drain finds nothing left
    EXPECT_EQ(memo2.texts.size(), 2u);
}

TEST_F(DisplayTest, ABatchAfterADrainIsDrainedAgain) {
    OnLinkThread([this] { display().SetText(Control::Id, "a"); });
    Pump();
    EXPECT_EQ(Text("Id"), L"a");
    OnLinkThread([this] { display().SetText(Control::Id, "b"); });
    EXPECT_EQ(Text("Id"), L"a");
    Pump();
    EXPECT_EQ(Text("Id"), L"b");
}

}  // namespace
}  // namespace vpdiag::win32::testing
