// The Win32 window, in process under Wine: built from the layout table,
// driven with SendMessageW as a user's clicks and menu choices arrive, read
// back through its handles as a screen reader reads it, over the session on
// virtual time with the unit's bytes scripted on a link thread.
#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

#include "faults/catalogue.h"
#include "i18n/texts.h"
#include "port/error_codes.h"
#include "presentation/layout.h"
#include "presentation/settings.h"
#include "win32/control_ids.h"
#include "win32/error_box.h"
#include "win32/trace_window.h"
#include "window_test_support.h"

namespace vpdiag::win32::testing {
namespace {

using namespace vpdiag::presentation;

std::wstring W(std::string_view utf8) { return Widen(utf8); }

// The window's client area is the layout's window.
constexpr int kClientWidth = kWindowWidth;
constexpr int kClientHeight = kWindowHeight;

// ---- Layout ----------------------------------------------------------------------

class LayoutTest : public WindowTest {
  protected:
    // Without port.ini the start-up stops at the port file: every control
    // keeps its stored state.
    void SetUp() override { Open(std::nullopt); }

    // The table's 96-DPI pixels at the window's density, and how far a
    // length derived from two scaled ones may round off.
    int S(int v) const { return MulDiv(v, static_cast<int>(window->Dpi()), 96); }
    int Slack() const { return window->Dpi() == 96 ? 0 : 2; }

    RECT ClientRectOf(HWND h) const {
        RECT r{};
        GetWindowRect(h, &r);
        MapWindowPoints(HWND_DESKTOP, window->Window(), reinterpret_cast<POINT*>(&r), 2);
        return r;
    }

    // Every control where the table puts it, at the window's density.
    void ExpectEveryControlAsTheTableHasIt() const {
        const int dpi = static_cast<int>(window->Dpi());
        for (const ControlSpec& spec : Controls()) {
            SCOPED_TRACE(std::string(spec.name));
            HWND h = GetDlgItem(window->Window(), ControlId(spec.name));
            ASSERT_NE(h, nullptr);
            if (!spec.caption.source.empty()) {
                EXPECT_EQ(Text(std::string(spec.name).c_str()), W(spec.caption.source));
            }
            const Rect want = WindowRect(spec);
            const RECT got = ClientRectOf(h);
            EXPECT_EQ(got.left, S(want.left));
            EXPECT_EQ(got.top, S(want.top));
            if (spec.kind == Kind::kLabel) {
                // Widened where the face at hand draws the caption wider.
                EXPECT_GE(got.right - got.left, S(want.width));
            } else {
                EXPECT_EQ(got.right - got.left, S(want.width));
            }
            if (spec.name != "LinkStatus1") {
                EXPECT_NEAR(got.bottom - got.top, S(want.height), Slack());
            }
            EXPECT_EQ((GetWindowLongW(h, GWL_STYLE) & WS_VISIBLE) != 0, spec.visible);
            EXPECT_EQ(IsWindowEnabled(h) != 0, spec.enabled);

            LOGFONTW font{};
            GetObjectW(reinterpret_cast<HFONT>(SendMessageW(h, WM_GETFONT, 0, 0)), sizeof font,
                       &font);
            EXPECT_EQ(font.lfHeight, -MulDiv(spec.font.points, dpi, 72));
            if (dpi == 96) {
                EXPECT_EQ(font.lfHeight, spec.font.points == 10 ? -13 : -11);
            }
            EXPECT_EQ(font.lfWeight >= FW_BOLD, spec.font.bold);
        }
    }
};

TEST_F(LayoutTest, EveryControlAsTheTableHasIt) {
    // The table's pixels are 96-DPI pixels, scaled to the monitor's density.
    RecordProperty("dpi", static_cast<int>(window->Dpi()));
    // The Russian texts must not depend on it: everything is UTF-16 at the edge.
    RecordProperty("ansi_code_page", static_cast<int>(GetACP()));
    ExpectEveryControlAsTheTableHasIt();
}

TEST_F(LayoutTest, AMoveToAnotherDensityScalesEverything) {
    // The window dragged to a monitor of half as many pixels per inch again,
    // and back: the system suggests the window's new bounds, the window
    // takes them and lays itself out at the new density.
    HWND w = window->Window();
    const UINT from = window->Dpi();
    const auto moveTo = [&](UINT dpi) {
        RECT client{0, 0, MulDiv(kClientWidth, static_cast<int>(dpi), 96),
                    MulDiv(kClientHeight, static_cast<int>(dpi), 96)};
        AdjustWindowRectEx(&client, static_cast<DWORD>(GetWindowLongW(w, GWL_STYLE)), TRUE,
                           static_cast<DWORD>(GetWindowLongW(w, GWL_EXSTYLE)));
        SendMessageW(w, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&client));
        Pump();
    };
    for (const UINT dpi : {from * 3 / 2, from}) {
        SCOPED_TRACE(dpi);
        moveTo(dpi);
        ASSERT_EQ(window->Dpi(), dpi);
        RECT client{};
        GetClientRect(w, &client);
        EXPECT_EQ(client.right, S(kClientWidth));
        EXPECT_NEAR(client.bottom, S(kClientHeight), Slack());
        ExpectEveryControlAsTheTableHasIt();
    }
}

TEST_F(LayoutTest, WindowCaptionSizeAndMenus) {
    HWND w = window->Window();
    std::wstring caption(64, L'\0');
    caption.resize(static_cast<std::size_t>(GetWindowTextW(w, caption.data(), 64)));
    EXPECT_EQ(caption, L"Diagnostics VR - VP diesel pumps");
    RECT client{};
    GetClientRect(w, &client);
    EXPECT_EQ(client.right, S(kClientWidth));
    EXPECT_EQ(client.bottom, S(kClientHeight));
    EXPECT_FALSE(GetWindowLongW(w, GWL_STYLE) & WS_MAXIMIZEBOX);

    HMENU bar = GetMenu(w);
    const auto text = [](HMENU m, UINT pos) {
        wchar_t buffer[128] = {};
        GetMenuStringW(m, pos, buffer, 128, MF_BYPOSITION);
        return std::wstring(buffer);
    };
    EXPECT_EQ(text(bar, 0), L"Выход");
    EXPECT_EQ(text(bar, 1), L"Настройки");
    EXPECT_EQ(text(bar, 2), L"Помощь");
    EXPECT_EQ(text(bar, 3), L"Tools");
    HMENU ports = GetSubMenu(bar, 1);
    for (UINT i = 0; i < 4; ++i) {
        EXPECT_EQ(text(ports, i), L"Com" + std::to_wstring(i + 1));
        EXPECT_FALSE(GetMenuState(ports, i, MF_BYPOSITION) & MF_CHECKED);
    }
    HMENU help = GetSubMenu(bar, 2);
    EXPECT_EQ(text(help, 0), L"Подключение");
    EXPECT_TRUE(GetMenuState(help, 1, MF_BYPOSITION) & MF_SEPARATOR);
    EXPECT_EQ(text(help, 2), L"Zelvan software");
}

TEST_F(LayoutTest, TabOrderThroughShownAndEnabledControls) {
    for (std::string_view name : TabOrder()) {
        HWND h = Control(std::string(name).c_str());
        ShowWindow(h, SW_SHOWNA);
        EnableWindow(h, TRUE);
    }
    HWND w = window->Window();
    HWND at = Control("Button3");
    for (std::string_view name : TabOrder()) {
        EXPECT_EQ(at, Control(std::string(name).c_str())) << name;
        at = GetNextDlgTabItem(w, at, FALSE);
    }
    EXPECT_EQ(at, Control("Button3")) << "the order wraps round";
}

struct ResizeCase {
    int asked;      // client height asked for
    int clientGot;  // what the bounds allow
    int memo2;      // Memo2's height then
};

TEST_F(LayoutTest, HeightBoundedAndMemo2Follows) {
    for (const ResizeCase& c :
         {ResizeCase{200, 400, 105}, ResizeCase{2000, 650, 355}, ResizeCase{520, 520, 225}}) {
        SCOPED_TRACE(c.asked);
        HWND w = window->Window();
        RECT frame{0, 0, S(700), S(c.asked)};
        AdjustWindowRectEx(&frame, static_cast<DWORD>(GetWindowLongW(w, GWL_STYLE)), TRUE, 0);
        SetWindowPos(w, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        Pump();
        RECT client{};
        GetClientRect(w, &client);
        EXPECT_EQ(client.right, S(kClientWidth)) << "the width is fixed";
        EXPECT_NEAR(client.bottom, S(c.clientGot), Slack());
        const RECT memo2 = ClientRectOf(Control("Memo2"));
        EXPECT_NEAR(memo2.bottom - memo2.top, S(c.memo2), Slack());
        EXPECT_EQ(memo2.right - memo2.left, S(577));
        const RECT status = ClientRectOf(Control("LinkStatus1"));
        EXPECT_NEAR(status.top, memo2.bottom + S(kStatusLineGap), Slack());
    }
}

// ---- Start-up and the error box --------------------------------------------------------

TEST_F(WindowTest, MissingPortFileBoxBeforeTheWindowShows) {
    Open(std::nullopt);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, L"Cannot open file port.ini.");
    EXPECT_EQ(boxes[0].title, W(ProgramTitle()));
    EXPECT_EQ(boxes[0].flags, static_cast<UINT>(MB_OK | MB_ICONSTOP));
    EXPECT_FALSE(boxes[0].windowVisible);
    EXPECT_FALSE(Visible("Button4"));
    EXPECT_TRUE(asked.empty());
    for (UINT id : {IDM_Com11, IDM_Com21, IDM_com31, IDM_Com41})
        EXPECT_FALSE(MenuState(id) & MF_CHECKED);
    EXPECT_EQ(window->TickedPort(), "");
}

TEST_F(WindowTest, DefaultErrorBoxAsTheSystemShowsIt) {
    // The real box, modal on this thread; a second thread reads it as a
    // screen reader would and presses OK.
    realBoxes = true;
    const std::wstring title = W(ProgramTitle());
    std::wstring text;
    bool hadOk = false;
    std::thread reader([&] {
        HWND box = nullptr;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!box && std::chrono::steady_clock::now() < end) {
            box = FindWindowW(L"#32770", title.c_str());
            if (!box) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (!box) return;
        wchar_t buffer[256] = {};
        GetDlgItemTextW(box, 0xFFFF, buffer, 256);  // the message box's text
        text = buffer;
        hadOk = GetDlgItem(box, IDOK) != nullptr;
        PostMessageW(box, WM_COMMAND, IDOK, 0);
    });
    Open(std::nullopt);
    reader.join();
    EXPECT_EQ(text, L"Cannot open file port.ini.");
    EXPECT_TRUE(hadOk);
    EXPECT_TRUE(IsWindow(window->Window())) << "the program carries on";
}

TEST_F(WindowTest, PortOpenedFromPortFileAndTicked) {
    Open("Com3\r\nmore lines");
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(asked, std::vector<std::string>{"Com3"});
    EXPECT_TRUE(MenuState(IDM_com31) & MF_CHECKED);
    EXPECT_TRUE(Visible("Button4"));
    EXPECT_FALSE(Enabled("Button4"));
}

TEST_F(WindowTest, PortThatCannotOpenShowsTheStepAndItsCode) {
    Open("Com2", {});
    ASSERT_EQ(boxes.size(), 1u);
    // The specified text and number first, as they stand, then Windows' own words.
    EXPECT_EQ(boxes[0].text, W(WithSystemText("Unable to open com port (win error code: 2)", 2)));
    EXPECT_EQ(boxes[0].text.rfind(L"Unable to open com port (win error code: 2) \x2014 ", 0), 0u);
    EXPECT_TRUE(MenuState(IDM_Com21) & MF_CHECKED);
}

struct TitleCase {
    const char* path;
    const char* title;
};

TEST(ProgramTitle, NameUpToItsFirstDotLowerCaseAfterTheFirstLetter) {
    // The first letter stays as the file name has it.
    for (const TitleCase& c :
         {TitleCase{"C:\\Tools\\VPDIAG.EXE", "Vpdiag"},
          TitleCase{"C:\\Tools\\Vpdiag.exe", "Vpdiag"}, TitleCase{"vpdiag.exe", "vpdiag"},
          TitleCase{"D:/usb/VpDiag.v2.exe", "Vpdiag"}, TitleCase{"C:\\ДИАГ\\ТНВД.exe", "Тнвд"},
          TitleCase{"C:\\x\\NoExt", "Noext"}}) {
        EXPECT_EQ(ProgramTitleFor(c.path), c.title) << c.path;
    }
}

// ---- The port menu ------------------------------------------------------------------------

struct PortItem {
    UINT id;
    const char* name;
};

TEST_F(WindowTest, PortMenuWritesExactlyTheNameAndReopens) {
    Open("Com1");
    for (const PortItem& item :
         {PortItem{IDM_Com21, "Com2"}, PortItem{IDM_com31, "Com3"}, PortItem{IDM_Com41, "Com4"},
          PortItem{IDM_Com11, "Com1"}, PortItem{IDM_Com11, "Com1"}}) {
        SCOPED_TRACE(item.name);
        SetWindowTextW(Control("Memo2"), L"left from before");
        const std::size_t before = asked.size();
        Command(item.id);
        Pump();
        EXPECT_EQ(folder.ReadPortFile(), std::string(item.name));
        for (UINT id : {IDM_Com11, IDM_Com21, IDM_com31, IDM_Com41})
            EXPECT_EQ((MenuState(id) & MF_CHECKED) != 0, id == item.id);
        ASSERT_EQ(asked.size(), before + 1) << "closed and opened again, the same port too";
        EXPECT_EQ(asked.back(), item.name);
        EXPECT_EQ(Text("Memo2"), L"");
        EXPECT_EQ(Text("memo"), W(item.name));
    }
    EXPECT_TRUE(boxes.empty());
}

// Without a port.ini in the working folder the choice is kept in the user's
// own (%APPDATA%\vpdiag\port.ini), nothing beside the program.
TEST_F(WindowTest, ChoiceAfterAStartWithoutPortFileOpensThePort) {
    Open(std::nullopt);
    Command(IDM_Com21);
    EXPECT_EQ(folder.ReadUsersPortFile(), std::string("Com2"));
    EXPECT_EQ(folder.ReadPortFile(), std::nullopt);
    EXPECT_EQ(asked, std::vector<std::string>{"Com2"});
    EXPECT_TRUE(window->GetSession().Port().Connected());
}

TEST_F(WindowTest, PortFileThatCannotBeWrittenKeepsThePort) {
    Open("Com1");
    // A folder where port.ini's replacement would go: neither the new file
    // nor the old one can take the name.
    DeleteFileW(L"port.ini");
    ASSERT_TRUE(CreateDirectoryW(L"port.ini", nullptr));
    Command(IDM_Com21);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, L"Cannot create file port.ini.");
    EXPECT_TRUE(MenuState(IDM_Com21) & MF_CHECKED);
    EXPECT_EQ(asked, std::vector<std::string>{"Com1"}) << "neither closed nor reopened";
    EXPECT_TRUE(window->GetSession().Port().Connected());
    RemoveDirectoryW(L"port.ini");
}

TEST_F(WindowTest, PortsPresentAndDemoBelowTheSpecifiedOnes) {
    present = {{"COM7", "USB Serial Port (FTDI) & Co"}};
    Open("Com1");
    HMENU ports = window->PortMenu();
    SendMessageW(window->Window(), WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(ports), 1);
    ASSERT_EQ(GetMenuItemCount(ports), 7);
    EXPECT_TRUE(GetMenuState(ports, 4, MF_BYPOSITION) & MF_SEPARATOR);
    const auto caption = [&](int pos) {
        wchar_t text[128] = {};
        GetMenuStringW(ports, static_cast<UINT>(pos), text, 128, MF_BYPOSITION);
        return std::wstring(text);
    };
    EXPECT_EQ(caption(5), L"COM7 \u2014 USB Serial Port (FTDI) && Co") << "shown, not a mnemonic";
    EXPECT_EQ(caption(6), L"Demo");

    // The port present is chosen by its name.
    Command(GetMenuItemID(ports, 5));
    EXPECT_EQ(folder.ReadPortFile(), std::string("COM7"));
    EXPECT_TRUE(GetMenuState(ports, 5, MF_BYPOSITION) & MF_CHECKED);
    EXPECT_FALSE(MenuState(IDM_Com11) & MF_CHECKED);
    EXPECT_EQ(asked.back(), "COM7");
}

// ---- The help menu and the logo -------------------------------------------------------------

TEST_F(WindowTest, ConnectionBoxAndTheMakersPage) {
    Open("Com1");
    Command(IDM_About1);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, L"Подключение к насосу");
    EXPECT_EQ(boxes[0].text, L"Контакт 6 масса, Контакт 7 +12 вольт, Контакт 9 \u041A-line");
    EXPECT_EQ(boxes[0].flags, static_cast<UINT>(MB_OK | MB_ICONINFORMATION));

    Command(IDM_Zelvansoftware1);
    SendMessageW(window->Window(), WM_COMMAND, MAKEWPARAM(IDC_Image1, STN_CLICKED),
                 reinterpret_cast<LPARAM>(Control("Image1")));
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0], W(kDefaultWebAddress));
    EXPECT_EQ(opened[1], opened[0]) << "the logo and the menu item do the same";
}

// Tools > Check adapter…: the check runs on a thread of its own, its findings
// come in a message box and the port is open again.
TEST_F(WindowTest, CheckAdapterShowsWhatItFound) {
    Open("Com1");
    ASSERT_FALSE(MenuState(IDM_CheckAdapter1) & MF_GRAYED);
    Command(IDM_CheckAdapter1);
    ASSERT_TRUE(PumpUntil([&] { return !boxes.empty(); }));
    EXPECT_EQ(boxes[0].title, L"Check adapter");
    EXPECT_EQ(boxes[0].text.rfind(L"Port Com1 opened", 0), 0u) << Narrow(boxes[0].text);
    EXPECT_NE(boxes[0].text.find(L"The adapter works"), std::wstring::npos);
    EXPECT_EQ(boxes[0].flags, static_cast<UINT>(MB_OK | MB_ICONINFORMATION));
    EXPECT_FALSE(MenuState(IDM_CheckAdapter1) & MF_GRAYED);
}

// ---- The dialogue -----------------------------------------------------------------------------

TEST_F(WindowTest, IdentificationFillsTheFourFields) {
    Open("Com1");
    Identify();
    // Nothing of the link thread's changes was applied on that thread.
    EXPECT_EQ(Text("Id_b"), L"");
    ASSERT_TRUE(PumpUntil([&] { return !Text("Id_b").empty(); }));
    EXPECT_EQ(Text("Or_name"), L"0281002735");
    EXPECT_EQ(Text("Id"), L"047000400 6VP3");
    EXPECT_EQ(Text("S_n"), L"482157    0001");
    EXPECT_EQ(Text("Id_b"), L"0 470 506 016");
    EXPECT_TRUE(Enabled("Button4"));
    EXPECT_TRUE(Enabled("Button1"));
    EXPECT_FALSE(Enabled("Button3"));
    EXPECT_TRUE(window->TimerRunning(Timer::timer1));
}

TEST_F(WindowTest, WatchdogGivesStartBackWhenTheBlocksStop) {
    Open("Com1");
    Identify();
    Pump();
    ASSERT_FALSE(Enabled("Button3"));
    Tick(Timer::timer1);  // the counter moved since "Start communication"
    EXPECT_FALSE(Enabled("Button3"));
    EXPECT_TRUE(window->TimerRunning(Timer::timer1));
    Tick(Timer::timer1);  // unchanged since the tick before
    EXPECT_TRUE(Enabled("Button3"));
    EXPECT_FALSE(window->TimerRunning(Timer::timer1));
}

struct FaultCase {
    const char* name;
    Bytes data;                        // the unit's fault data
    std::vector<const char*> buttons;  // shown, in any order
    std::vector<std::wstring> hints;   // of those buttons, in the same order
    bool errorsNotFound;
};

class FaultButtonsTest : public WindowTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(FaultButtonsTest, ButtonsOfTheCodesWithTheirCountsAsHints) {
    const FaultCase& c = GetParam();
    Open("Com1");
    Identify();
    Pump();
    ReadFaults(c.data);
    ASSERT_TRUE(
        PumpUntil([&] { return Enabled("Button4") && !window->TimerRunning(Timer::Timer2); }));
    std::set<std::string> shown;
    for (int code = 0x50; code <= 0x5E; ++code) {
        const std::string name = ControlName(*FaultButton(static_cast<std::uint8_t>(code)));
        if (Visible(name.c_str())) shown.insert(name);
    }
    EXPECT_EQ(shown, std::set<std::string>(c.buttons.begin(), c.buttons.end()));
    for (std::size_t i = 0; i < c.buttons.size(); ++i)
        EXPECT_EQ(Hint(c.buttons[i]), c.hints[i]) << c.buttons[i];
    EXPECT_EQ(Visible("status"), c.errorsNotFound);
    EXPECT_EQ(Text("Memo2"), L"Проверка Ошибок") << "while the codes were read";
}

Bytes Records(std::initializer_list<std::pair<int, int>> records) {
    Bytes b;
    for (auto [code, count] : records) {
        Bytes r(8, 0);
        r[0] = static_cast<std::uint8_t>(code);
        r[1] = static_cast<std::uint8_t>(count);
        b.insert(b.end(), r.begin(), r.end());
    }
    return b;
}

INSTANTIATE_TEST_SUITE_P(Faults, FaultButtonsTest,
                         ::testing::Values(FaultCase{"none", {}, {}, {}, true},
                                           FaultCase{"two",
                                                     Records({{0x50, 7}, {0x53, 2}}),
                                                     {"t50", "t53"},
                                                     {L"Сетчик ошибок 7", L"Сетчик ошибок 2"},
                                                     false},
                                           FaultCase{"same_code_twice_later_count",
                                                     Records({{0x55, 1}, {0x5A, 0}, {0x55, 255}}),
                                                     {"t55", "t5a"},
                                                     {L"Сетчик ошибок 255", L"Сетчик ошибок 0"},
                                                     false},
                                           FaultCase{"outside_the_codes",
                                                     Records({{0x4F, 1}, {0x5F, 1}, {0x5E, 3}}),
                                                     {"t5e"},
                                                     {L"Сетчик ошибок 3"},
                                                     false},
                                           FaultCase{"first_record_empty",
                                                     Records({{0, 0}, {0x52, 4}}),
                                                     {"t52"},
                                                     {L"Сетчик ошибок 4"},
                                                     true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(WindowTest, FaultButtonShowsItsEntryInMemo2) {
    Open("Com1");
    for (int code = 0x50; code <= 0x5E; ++code) {
        const UINT id = static_cast<UINT>(IDC_t50 + code - 0x50);
        SendMessageW(window->Window(), WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(window->Window(), static_cast<int>(id))));
        EXPECT_EQ(Text("Memo2"), W(FaultCatalogueText(static_cast<std::uint8_t>(code))))
            << std::hex << code;
        EXPECT_EQ(GetFocus(), Control("Memo2"));
        DWORD start = 1;
        DWORD end = 1;
        SendMessageW(Control("Memo2"), EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                     reinterpret_cast<LPARAM>(&end));
        EXPECT_EQ(start, 0u);
        EXPECT_EQ(end, 0u);
    }
    // Twice the same: the entry once.
    Click("t5a");  // hidden buttons still take BM_CLICK from a test
    Click("t5a");
    EXPECT_EQ(Text("Memo2"), W(FaultCatalogueText(0x5A)));
    EXPECT_EQ(Text("Memo2").rfind(L"Код неисправности 5A\n\nОписание неисправности:\n", 0), 0u);
}

// ---- Clearing the unit's faults, and the group box ---------------------------------------------

struct ClearCase {
    const char* name;
    int answer;          // the mechanic's answer to the question
    std::uint8_t title;  // of the tester's next block
};

class ClearErrorsTest : public WindowTest, public ::testing::WithParamInterface<ClearCase> {};

TEST_P(ClearErrorsTest, AskedFirstAndSentOnlyOnYes) {
    Open("Com1");
    Identify();
    Pump();
    boxAnswer = GetParam().answer;
    Click("Button1");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, L"Стереть ошибки в памяти блока управления?");
    EXPECT_EQ(boxes[0].title, W(ProgramTitle()));
    EXPECT_EQ(boxes[0].flags & (MB_TYPEMASK | MB_ICONMASK | MB_DEFMASK),
              static_cast<UINT>(MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2))
        << "No is the default: a stray Enter clears nothing";

    // The unit's next block: the tester's answer carries the clear, or the
    // plain acknowledgement.
    OnLinkThread([this] { unit->Block(0x08, 0x09); });
    std::lock_guard lock(line->mutex);
    ASSERT_GE(line->written.size(), 4u);
    EXPECT_EQ(Bytes(line->written.end() - 4, line->written.end()),
              (Bytes{0x03, 0x09, GetParam().title, 0x03}));
}

INSTANTIATE_TEST_SUITE_P(Answers, ClearErrorsTest,
                         ::testing::Values(ClearCase{"yes", IDYES, 0x05},
                                           ClearCase{"no", IDNO, 0x09}),
                         [](const auto& info) { return std::string(info.param.name); });

// Counts the paints of a control.
LRESULT CALLBACK CountPaints(HWND h, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR count) {
    if (msg == WM_PAINT) ++*reinterpret_cast<int*>(count);
    return DefSubclassProc(h, msg, wp, lp);
}

TEST_F(WindowTest, AClickOnTheErrorsBoxRepaintsT57AtOnce) {
    Open("Com1");
    window->Show(SW_SHOWNOACTIVATE);
    ShowWindow(Control("t57"), SW_SHOWNA);
    Pump();
    int paints = 0;
    ASSERT_TRUE(
        SetWindowSubclass(Control("t57"), CountPaints, 1, reinterpret_cast<DWORD_PTR>(&paints)));
    const auto click = [&](int x96, int y96) {
        // Where the group box lets the click through to the window.
        const int dpi = static_cast<int>(window->Dpi());
        const LPARAM at = MAKELPARAM(MulDiv(x96, dpi, 96), MulDiv(y96, dpi, 96));
        SendMessageW(window->Window(), WM_LBUTTONDOWN, MK_LBUTTON, at);
        SendMessageW(window->Window(), WM_LBUTTONUP, 0, at);
    };
    // On "status", a child of the box: not a click on the box.
    click(12 + 24 + 5, 16 + 40 + 5);
    EXPECT_EQ(paints, 0);
    // A free spot of the box below the second row of buttons: painted
    // before the click returns, without a turn of the message loop.
    click(12 + 300, 16 + 88);
    EXPECT_GE(paints, 1);
    RemoveWindowSubclass(Control("t57"), CountPaints, 1);
}

// ---- The status line --------------------------------------------------------------------------

TEST_F(WindowTest, StatusLineFollowsTheLinkAndNamesTheCause) {
    Open("Com1");
    EXPECT_TRUE(PumpUntil([&] { return Text("LinkStatus1").rfind(L"Port open", 0) == 0; }));
    EXPECT_NE(Text("LinkStatus1").find(L"Com1"), std::wstring::npos);
    Click("Button3");
    EXPECT_TRUE(PumpUntil([&] {
        return Text("LinkStatus1").rfind(L"Waiting for the unit's synchronisation", 0) == 0;
    }));
    Tick(Timer::timer1);
    Tick(Timer::timer1);
    EXPECT_TRUE(PumpUntil([&] {
        return Text("LinkStatus1").find(L"No answer from the unit") != std::wstring::npos;
    }));
    // The line keeps the cause's first words; its tool tip and what a screen
    // reader reads hold the remedy too.
    EXPECT_EQ(Text("LinkStatus1"),
              L"Port open \u2014 No answer from the unit | Com1 | normal priority");
    EXPECT_NE(Hint("LinkStatus1").find(L"Is the ignition on?"), std::wstring::npos);
    EXPECT_EQ(window->Accessible().Of(Control("LinkStatus1")).description, Hint("LinkStatus1"));
    EXPECT_EQ(window->Accessible().Of(Control("LinkStatus1")).name, L"Link status");
}

TEST_F(WindowTest, StatusLineNotesAPortWithoutModemLines) {
    line->modemLinesRefused = ERROR_NOT_SUPPORTED;
    Open("Com1");
    EXPECT_TRUE(PumpUntil([&] {
        return Text("LinkStatus1").find(L"The port does not take DTR and RTS (error 50)") !=
               std::wstring::npos;
    })) << Narrow(Text("LinkStatus1"));
    EXPECT_TRUE(Enabled("Button3")) << "the dialogue goes on without them";
}

TEST_F(WindowTest, StatusLineNamesAPortThatCannotOpen) {
    Open("Com2", {});
    EXPECT_TRUE(
        PumpUntil([&] { return Text("LinkStatus1").find(L"No such port") != std::wstring::npos; }));
}

TEST_F(WindowTest, StatusLineNamesCodesHeldWithoutAButton) {
    Open("Com1");
    Identify();
    Pump();
    // 0x60 has no button; 0x52 has one.
    ReadFaults(Records({{0x60, 1}, {0x52, 2}, {0x4F, 3}}));
    EXPECT_TRUE(PumpUntil([&] {
        return Text("LinkStatus1")
                   .find(L"The unit holds fault codes this tool has no button for: 0x60, 0x4F") !=
               std::wstring::npos;
    })) << Narrow(Text("LinkStatus1"));
    // Read again, the unit holding only codes with a button: nothing to name.
    ReadFaults(Records({{0x52, 2}}));
    EXPECT_TRUE(PumpUntil([&] {
        return Text("LinkStatus1").find(L"no button") == std::wstring::npos;
    })) << Narrow(Text("LinkStatus1"));
}

// ---- A screen reader, the keyboard, the end of a session ---------------------------------

TEST_F(WindowTest, AScreenReaderHearsTheNamesAndAFaultButtonsCount) {
    Open("Com1");
    Identify();
    Pump();
    ReadFaults(Records({{0x53, 2}}));
    ASSERT_TRUE(PumpUntil([&] { return Visible("t53") && !Hint("t53").empty(); }));
    const Accessibility& a = window->Accessible();
    RecordProperty("annotation_service", a.Annotating() ? 1 : 0);
    // The count without hovering: the button's description.
    EXPECT_EQ(a.Of(Control("t53")).name, L"Fault code 0x53");
    EXPECT_EQ(a.Of(Control("t53")).description, L"Сетчик ошибок 2");
    EXPECT_EQ(a.Of(Control("Memo2")).name, L"Fault description");
    EXPECT_EQ(a.Of(Control("Id_b")).name, L"Bosch number");
    EXPECT_EQ(a.Of(Control("S_n")).name, L"Serial number");

    Command(IDM_LanguageRussian1);
    EXPECT_EQ(
        a.Of(Control("t53")).name,
        W(TrIn(UiLanguage::kRussian, "vpdiag::Form1", "Fault code %1"))
            .replace(W(TrIn(UiLanguage::kRussian, "vpdiag::Form1", "Fault code %1")).find(L"%1"), 2,
                     L"0x53"));
    Command(IDM_LanguageAsSpecified1);
}

TEST_F(WindowTest, TheFocusComesBackWhenTheWindowIsEnteredAgain) {
    Open("Com1");
    window->Show(SW_SHOWNORMAL);
    Pump();
    SetFocus(Control("Memo2"));
    // Alt+Tab away: the window is told, then the focus goes elsewhere.
    SendMessageW(window->Window(), WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 0), 0);
    SetFocus(Control("Button3"));
    SendMessageW(window->Window(), WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, 0), 0);
    EXPECT_EQ(GetFocus(), Control("Memo2"));
}

TEST_F(WindowTest, LoggingOffOrShuttingDownClosesTheWindowAndThePort) {
    Open("Com1");
    ASSERT_TRUE(window->GetSession().Port().Connected());
    HWND w = window->Window();
    EXPECT_TRUE(SendMessageW(w, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF)) << "it may end";
    SendMessageW(w, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF);
    EXPECT_FALSE(IsWindow(w));
    EXPECT_FALSE(window->GetSession().Port().Connected());
    MSG quit;
    EXPECT_TRUE(PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) << "the program ends";
}

// ---- The protocol trace -------------------------------------------------------------------

TEST_F(WindowTest, ProtocolTraceShowsTheDialogueLivePausesAndStartsAfreshWhenReopened) {
    trace::WriterOptions options;
    options.toFile = false;
    recorder = std::make_unique<trace::Recorder>(options, [this] { return clock.Now(); });
    recorder->Start();
    Open("Com1");
    EXPECT_FALSE(MenuState(IDM_Trace1) & MF_GRAYED);
    Command(IDM_Trace1);
    TraceWindow* trace = window->Trace();
    ASSERT_NE(trace, nullptr);
    EXPECT_TRUE(trace->Visible());
    const auto control = [&](int id) { return GetDlgItem(trace->Window(), id); };
    const auto text = [&](int id) {
        wchar_t buffer[64] = {};
        GetWindowTextW(control(id), buffer, 64);
        return std::wstring(buffer);
    };
    EXPECT_EQ(text(IDC_TracePause), L"Pause");
    EXPECT_EQ(trace->Accessible().Of(control(IDC_TraceView)).name, L"Protocol trace");

    Click("Button3");  // the wake-up's breaks go into the trace
    EXPECT_TRUE(PumpUntil([&] { return trace->Text().find(L"break-on") != std::wstring::npos; }))
        << Narrow(trace->Text());

    // Paused, it shows nothing new until resumed.
    SendMessageW(control(IDC_TracePause), BM_CLICK, 0, 0);
    EXPECT_TRUE(trace->Paused());
    EXPECT_EQ(text(IDC_TracePause), L"Resume");
    const std::wstring shown = trace->Text();
    Tick(Timer::timer1);
    Tick(Timer::timer1);  // a stall goes into the trace
    EXPECT_TRUE(PumpUntil([&] { return trace->HeldLines() > 0; }));
    EXPECT_EQ(trace->Text(), shown);
    SendMessageW(control(IDC_TracePause), BM_CLICK, 0, 0);
    EXPECT_FALSE(trace->Paused());
    EXPECT_EQ(trace->Text().rfind(shown, 0), 0u) << "the held lines come after";
    EXPECT_NE(trace->Text().find(L"stall"), std::wstring::npos);

    // Closed, it is hidden; opened again, it shows the lines from then on.
    SendMessageW(control(IDC_TraceClose), BM_CLICK, 0, 0);
    EXPECT_FALSE(trace->Visible());
    Command(IDM_Trace1);
    EXPECT_EQ(window->Trace(), trace);
    EXPECT_TRUE(trace->Visible());
    EXPECT_EQ(trace->Text(), L"");
}

// ---- Languages ----------------------------------------------------------------------------------

TEST_F(WindowTest, LanguageChoiceTranslatesAndIsStored) {
    Open("Com1");
    SendMessageW(window->Window(), WM_COMMAND, MAKEWPARAM(IDC_t57, BN_CLICKED), 0);
    EXPECT_EQ(Text("Memo2"), W(FaultCatalogueText(0x57)));

    Command(IDM_LanguageEnglish1);
    EXPECT_TRUE(GetMenuState(window->LanguageMenu(), IDM_LanguageEnglish1, MF_BYCOMMAND) &
                MF_CHECKED);
    EXPECT_EQ(Text("Button3"), L"Start communication");
    wchar_t exit[32] = {};
    GetMenuStringW(GetMenu(window->Window()), 0, exit, 32, MF_BYPOSITION);
    EXPECT_STREQ(exit, L"Exit");
    EXPECT_EQ(Text("Memo2"), W(FaultCatalogueText(0x57, CatalogueLanguage::kEnglish)))
        << "the entry shown follows the language";

    Command(IDM_LanguageAsSpecified1);
    EXPECT_EQ(Text("Button3"), L"Start communication ");
    EXPECT_EQ(Text("Memo2"), W(FaultCatalogueText(0x57)));

    Command(IDM_LanguageRussian1);
    window.reset();
    Open("Com1");
    EXPECT_EQ(Text("status"), W(TrIn(UiLanguage::kRussian, "Form1", "Errors not found")))
        << "the choice is stored and taken at the next start";
    EXPECT_NE(Text("status"), L"Errors not found");
    Command(IDM_LanguageAsSpecified1);
}

}  // namespace
}  // namespace vpdiag::win32::testing
