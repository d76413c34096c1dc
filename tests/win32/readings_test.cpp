// The Tools menu's readings items in the Win32 window against the built-in
// demo unit, in real time: the report saved through the window and read
// back, printed on a printer of Wine's PostScript driver into a file, the
// reading in the History window, its pump compared, the history exported as
// CSV. The Save and print dialogs answer as the test says; the history is an
// SQLite file in the test's folder.
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include <windows.h>

#include <winspool.h>

#include "settings/settings.h"
#include "sim/demo_transport.h"
#include "win32/control_ids.h"
#include "win32/history_window.h"
#include "window_test_support.h"

namespace vpdiag::win32::testing {
namespace {

std::string ReadAll(const std::wstring& path) {
    std::ifstream in(path.c_str(), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

std::wstring ListText(HWND list, int row, int column) {
    wchar_t buffer[512] = {};
    LVITEMW item{};
    item.iSubItem = column;
    item.pszText = buffer;
    item.cchTextMax = 512;
    SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
    return buffer;
}

// A printer of Wine's own PostScript driver, with a PPD of our own in the
// test's prefix, printing into `output` (a Unix path as its port).
bool AddFilePrinter(const std::wstring& name, const std::wstring& output) {
    wchar_t folder[MAX_PATH];
    DWORD size = 0;
    if (!GetPrinterDriverDirectoryW(nullptr, nullptr, 1, reinterpret_cast<LPBYTE>(folder),
                                    sizeof folder, &size))
        return false;
    const std::wstring drivers = std::wstring(folder) + L"\\3";
    CreateDirectoryW(drivers.c_str(), nullptr);
    const char ppd[] =
        "*PPD-Adobe: \"4.3\"\n*FormatVersion: \"4.3\"\n*LanguageVersion: English\n"
        "*LanguageEncoding: ISOLatin1\n*PCFileName: \"VPDIAGW.PPD\"\n*Manufacturer: \"vpdiag\"\n"
        "*Product: \"(test)\"\n*PSVersion: \"(3010) 0\"\n*ModelName: \"vpdiag window test\"\n"
        "*NickName: \"vpdiag window test\"\n*LanguageLevel: \"3\"\n*ColorDevice: False\n"
        "*DefaultColorSpace: Gray\n*FileSystem: False\n*TTRasterizer: Type42\n"
        "*DefaultResolution: 600dpi\n"
        "*OpenUI *PageSize: PickOne\n*DefaultPageSize: A4\n"
        "*PageSize A4/A4: \"<</PageSize[595 842]/ImagingBBox null>>setpagedevice\"\n"
        "*CloseUI: *PageSize\n"
        "*OpenUI *PageRegion: PickOne\n*DefaultPageRegion: A4\n"
        "*PageRegion A4/A4: \"<</PageSize[595 842]/ImagingBBox null>>setpagedevice\"\n"
        "*CloseUI: *PageRegion\n"
        "*DefaultImageableArea: A4\n*ImageableArea A4/A4: \"18 18 577 824\"\n"
        "*DefaultPaperDimension: A4\n*PaperDimension A4/A4: \"595 842\"\n";
    {
        std::ofstream file((drivers + L"\\vpdiag-window-test.ppd").c_str(), std::ios::binary);
        file << ppd;
        if (!file) return false;
    }
    DRIVER_INFO_3W driver{};
    driver.cVersion = 3;
    driver.pName = const_cast<LPWSTR>(L"Wine PostScript Driver");
    driver.pDriverPath = const_cast<LPWSTR>(L"wineps.drv");
    driver.pDataFile = const_cast<LPWSTR>(L"vpdiag-window-test.ppd");
    driver.pConfigFile = const_cast<LPWSTR>(L"wineps.drv");
    if (!AddPrinterDriverW(nullptr, 3, reinterpret_cast<LPBYTE>(&driver))) return false;
    HANDLE old = nullptr;
    if (OpenPrinterW(const_cast<LPWSTR>(name.c_str()), &old, nullptr)) {
        DeletePrinter(old);
        ClosePrinter(old);
    }
    PRINTER_INFO_2W info{};
    info.pPrinterName = const_cast<LPWSTR>(name.c_str());
    info.pPortName = const_cast<LPWSTR>(output.c_str());
    info.pDriverName = driver.pName;
    info.pPrintProcessor = const_cast<LPWSTR>(L"WinPrint");
    info.pDatatype = const_cast<LPWSTR>(L"RAW");
    HANDLE printer = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&info));
    if (!printer) return false;
    ClosePrinter(printer);
    return true;
}

class ReadingsWindowTest : public ::testing::Test {
  protected:
    void Open() {
        folder.WritePortFile("Demo");
        Form1::Options o;
        o.factory = DemoAwareTransportFactory();
        o.settingsFile = folder.Path() + L"\\settings.ini";
        o.messageBox = [this](HWND, const std::wstring& text, const std::wstring&, UINT) {
            boxes.push_back(text);
            return IDOK;
        };
        const std::string history = Narrow(folder.Path() + L"\\history.sqlite");
        o.history = [history] {
            HistoryConfig c;
            c.sqlitePath = history;
            return c;
        };
        o.askSave = [this](HWND, const presentation::SaveQuestion& q) {
            questions.push_back(q);
            return answer;
        };
        o.askPrinter = [this](HWND) -> HDC {
            ++printDialogs;
            return printer.empty() ? nullptr
                                   : CreateDCW(L"WINSPOOL", printer.c_str(), nullptr, nullptr);
        };
        window = std::make_unique<Form1>(std::move(o));
        ASSERT_TRUE(boxes.empty()) << Narrow(boxes[0]);
    }
    HMENU Tools() const {
        HMENU bar = GetMenu(window->Window());
        for (int i = 0; i < GetMenuItemCount(bar); ++i) {
            HMENU sub = GetSubMenu(bar, i);
            if (sub && GetMenuState(sub, IDM_Trace1, MF_BYCOMMAND) != static_cast<UINT>(-1))
                return sub;
        }
        return nullptr;
    }
    bool ItemEnabled(UINT id) const {
        return !(GetMenuState(Tools(), id, MF_BYCOMMAND) & (MF_GRAYED | MF_DISABLED));
    }
    void Command(UINT id) const {
        SendMessageW(window->Window(), WM_COMMAND, MAKEWPARAM(id, 0), 0);
    }
    std::wstring Text(Control c) const {
        wchar_t buffer[256] = {};
        GetWindowTextW(window->ControlWindow(c), buffer, 256);
        return buffer;
    }
    // Start, the identification, the fault read (the demo holds 57, 5A and
    // 52), and the history's two writes.
    void ReadTheDemo() {
        SendMessageW(window->ControlWindow(Control::Button3), BM_CLICK, 0, 0);
        ASSERT_TRUE(WindowTest::PumpUntil(
            [&] { return IsWindowEnabled(window->ControlWindow(Control::Button4)) != 0; }));
        SendMessageW(window->ControlWindow(Control::Button4), BM_CLICK, 0, 0);
        const auto shown = [&](Control c) {
            return (GetWindowLongW(window->ControlWindow(c), GWL_STYLE) & WS_VISIBLE) != 0;
        };
        ASSERT_TRUE(WindowTest::PumpUntil([&] {
            return shown(Control::t5a) && !window->TimerRunning(Timer::Timer2) &&
                   window->Readings().HistoryAnswers() >= 2;
        }));
        EXPECT_EQ(window->Readings().Recorded(), 2);
    }

    WorkFolder folder;
    std::vector<std::wstring> boxes;
    std::vector<presentation::SaveQuestion> questions;
    std::optional<presentation::SaveAnswer> answer;
    std::wstring printer;  // the printer chosen in the print dialog; empty: cancelled
    int printDialogs = 0;
    std::unique_ptr<Form1> window;
};

TEST_F(ReadingsWindowTest, TheReportItemsComeFirstInToolsAndWaitForAReading) {
    Open();
    HMENU tools = Tools();
    ASSERT_NE(tools, nullptr);
    EXPECT_EQ(GetMenuItemID(tools, 0), static_cast<UINT>(IDM_SaveReport1));
    EXPECT_EQ(GetMenuItemID(tools, 1), static_cast<UINT>(IDM_Print1));
    EXPECT_EQ(GetMenuItemID(tools, 2), static_cast<UINT>(IDM_History1));
    EXPECT_TRUE(GetMenuState(tools, 3, MF_BYPOSITION) & MF_SEPARATOR);
    wchar_t caption[64] = {};
    GetMenuStringW(tools, IDM_Print1, caption, 64, MF_BYCOMMAND);
    EXPECT_EQ(std::wstring(caption), L"Print report…");
    EXPECT_FALSE(ItemEnabled(IDM_SaveReport1));
    EXPECT_FALSE(ItemEnabled(IDM_Print1));
    EXPECT_TRUE(ItemEnabled(IDM_History1));
    Command(IDM_SaveReport1);
    EXPECT_TRUE(questions.empty());
    ASSERT_EQ(boxes.size(), 1u);

    // Russian: the items follow the window's language.
    Command(IDM_LanguageRussian1);
    GetMenuStringW(tools, IDM_SaveReport1, caption, 64, MF_BYCOMMAND);
    EXPECT_EQ(std::wstring(caption), L"Сохранить отчёт…");
}

TEST_F(ReadingsWindowTest, TheDemosReportIsSavedAndReadBack) {
    Open();
    ReadTheDemo();
    EXPECT_TRUE(ItemEnabled(IDM_SaveReport1));
    EXPECT_TRUE(ItemEnabled(IDM_Print1));

    // A folder outside ASCII, the type chosen in the dialog: JSON.
    const std::wstring reports = folder.Path() + L"\\Отчёты";
    ASSERT_TRUE(CreateDirectoryW(reports.c_str(), nullptr));
    answer = presentation::SaveAnswer{Narrow(reports + L"\\pump"), 2};
    Command(IDM_SaveReport1);
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0].types.at(0).pattern, "*.pdf");
    EXPECT_EQ(questions[0].suggestedName.rfind("vpdiag-report-", 0), 0u)
        << questions[0].suggestedName;
    ASSERT_TRUE(boxes.empty()) << Narrow(boxes[0]);
    const std::string json = ReadAll(reports + L"\\pump.json");
    ASSERT_FALSE(json.empty());
    EXPECT_TRUE(IsPrivateFile(Narrow(reports + L"\\pump.json")));
    const nlohmann::json report = nlohmann::json::parse(json);
    // The identification the window shows (the serial number in "Id", the
    // caption above it says so) and the demo's faults.
    EXPECT_EQ(report["identification"]["serialNumber"], Narrow(Text(Control::Id)));
    EXPECT_EQ(report["identification"]["boschNumber"], Narrow(Text(Control::Id_b)));
    EXPECT_EQ(report["port"]["name"], "Demo");
    std::vector<std::string> codes;
    for (const nlohmann::json& f : report["faults"]) {
        codes.push_back(f["codeText"]);
        EXPECT_FALSE(f["description"].get<std::string>().empty());
    }
    std::sort(codes.begin(), codes.end());
    EXPECT_EQ(codes, (std::vector<std::string>{"0x52", "0x57", "0x5A"}));

    // PDF by its name, whatever the type.
    answer = presentation::SaveAnswer{Narrow(reports + L"\\pump.pdf"), 1};
    Command(IDM_SaveReport1);
    EXPECT_EQ(ReadAll(reports + L"\\pump.pdf").rfind("%PDF-", 0), 0u);
    // Where the tests' script reads it back with pdftotext.
    if (const char* keep = std::getenv("VPDIAG_KEEP_REPORT")) {
        answer = presentation::SaveAnswer{keep, 0};
        Command(IDM_SaveReport1);
    }
    EXPECT_TRUE(boxes.empty());
}

TEST_F(ReadingsWindowTest, PrintReportPrintsThePagesOnThePrinterChosen) {
    Open();
    ReadTheDemo();
    Command(IDM_Print1);  // cancelled in the print dialog: nothing printed, nothing said
    EXPECT_EQ(printDialogs, 1);
    EXPECT_TRUE(boxes.empty());

    const std::string output =
        "/tmp/vpdiag-window-print-" + std::to_string(GetCurrentProcessId()) + ".ps";
    printer = L"vpdiag window printer";
    ASSERT_TRUE(AddFilePrinter(printer, Widen(output))) << GetLastError();
    Command(IDM_Print1);
    EXPECT_EQ(printDialogs, 2);
    ASSERT_TRUE(boxes.empty()) << Narrow(boxes[0]);
    std::wstring local = L"Z:" + Widen(output);
    for (wchar_t& c : local)
        if (c == L'/') c = L'\\';
    const std::string postscript = ReadAll(local);
    DeleteFileW(local.c_str());
    ASSERT_FALSE(postscript.empty()) << output;
    EXPECT_NE(postscript.find("\n%%Page: 1"), std::string::npos);
    // The job is named after the pump (an ASCII serial number in the demo).
    EXPECT_NE(postscript.find("%%Title: vpdiag-report " + Narrow(Text(Control::Id))),
              std::string::npos);
}

TEST_F(ReadingsWindowTest, TheHistoryWindowListsTheReadingComparesAndExports) {
    Open();
    ReadTheDemo();
    Command(IDM_History1);
    HistoryWindow* history = window->History();
    ASSERT_NE(history, nullptr);
    EXPECT_TRUE(IsWindowVisible(history->Window()));
    HWND list = history->List();
    ASSERT_EQ(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), 2);
    // Newest first: the fault answer, then the identification.
    EXPECT_EQ(ListText(list, 0, 1), L"Fault codes");
    EXPECT_EQ(ListText(list, 1, 1), L"Identification");
    EXPECT_EQ(ListText(list, 0, 4), Text(Control::Id));  // the serial number
    EXPECT_NE(ListText(list, 0, 7).find(L"0x5A"), std::wstring::npos) << ListText(list, 0, 7);
    EXPECT_EQ(ListText(list, 0, 2).rfind(L"Demo", 0), 0u);

    // Compare needs a chosen row; then the pump's answers side by side.
    HWND compare = GetDlgItem(history->Window(), IDC_HistoryCompare);
    SendMessageW(compare, BM_CLICK, 0, 0);
    wchar_t status[256] = {};
    GetWindowTextW(GetDlgItem(history->Window(), IDC_HistoryStatus), status, 256);
    EXPECT_EQ(std::wstring(status), L"Choose a reading of the pump first.");
    ListView_SetItemState(list, 0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    SendMessageW(compare, BM_CLICK, 0, 0);
    HWND pump = history->PumpList();
    ASSERT_EQ(SendMessageW(pump, LVM_GETITEMCOUNT, 0, 0), 3);  // 52, 57, 5A
    EXPECT_EQ(ListText(pump, 0, 0), L"0x52");
    EXPECT_NE(ListText(pump, 0, 1).find(L"(came)"), std::wstring::npos) << ListText(pump, 0, 1);

    // Export CSV: every reading, UTF-8 with its byte order mark.
    answer = presentation::SaveAnswer{Narrow(folder.Path() + L"\\история"), 0};
    SendMessageW(GetDlgItem(history->Window(), IDC_HistoryExport), BM_CLICK, 0, 0);
    const std::string csv = ReadAll(folder.Path() + L"\\история.csv");
    EXPECT_EQ(csv.rfind("\xEF\xBB\xBFTime,Reading,Port,", 0), 0u) << csv;
    EXPECT_TRUE(IsPrivateFile(Narrow(folder.Path() + L"\\история.csv")));
    EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 3);
    EXPECT_NE(csv.find(Narrow(Text(Control::Id))), std::string::npos);

    // Closed, it hides; shown again, it lists afresh.
    SendMessageW(history->Window(), WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindowVisible(history->Window()));
    Command(IDM_History1);
    EXPECT_TRUE(IsWindowVisible(history->Window()));
    EXPECT_EQ(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), 2);

    // A language chosen in the main window reaches the History window.
    Command(IDM_LanguageRussian1);
    wchar_t header[64] = {};
    LVCOLUMNW column{};
    column.mask = LVCF_TEXT;
    column.pszText = header;
    column.cchTextMax = 64;
    SendMessageW(list, LVM_GETCOLUMNW, 1, reinterpret_cast<LPARAM>(&column));
    EXPECT_EQ(std::wstring(header), L"Показания");
    EXPECT_EQ(ListText(list, 0, 1), L"Коды ошибок");
    EXPECT_EQ(ListText(pump, 0, 0), L"0x52");
    EXPECT_NE(ListText(pump, 0, 1).find(L"(появилась)"), std::wstring::npos);
}

}  // namespace
}  // namespace vpdiag::win32::testing
