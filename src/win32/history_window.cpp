/*
 * Builds two report lists, a status line and a row of buttons, and copies into them whatever the
 * presenter holds. Window messages reach the object through a pointer kept in the window's user
 * data; a button or a double click asks the presenter to act, and the controls are then refreshed
 * from its answer. Row numbers in the upper list equal the presenter's event indices, which
 * loading, paging and comparing rely on. The window can be destroyed before the object, so a null
 * hwnd_ marks it as gone.
 */
#include "win32/history_window.h"

#include <commctrl.h>

#include <optional>
#include <stdexcept>
#include <utility>

#include "win32/control_ids.h"
#include "win32/text.h"

namespace vpdiag::win32 {

namespace {

constexpr wchar_t kClass[] = L"VpdiagHistory";
constexpr int kWidth = 900;
constexpr int kHeight = 560;
constexpr int kMargin = 8;
constexpr int kRowHeight = 25;
constexpr int kButtonWidth = 140;
constexpr int kGap = 6;
// Widths at 96 dpi, one for each column of the upper list; there must be at least
// HistoryPresenter::kColumnCount of them, as Retranslate indexes by column.
constexpr int kColumnWidths[] = {130, 110, 150, 90, 110, 90, 90, 200};

void RegisterClassOnce(WNDPROC procedure) {
    // The static initialiser registers the class on the first call only. Its result is dropped
    // because a failed registration shows up as a failed CreateWindowExW, which throws in the
    // constructor.
    static const bool registered = [procedure] {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = procedure;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        wc.lpszClassName = kClass;
        return RegisterClassExW(&wc) != 0;
    }();
    (void)registered;
}

void SetCell(HWND list, int row, int column, const std::string& text) {
    // pszText is not const, so the text needs a writable buffer; it lives until the synchronous
    // SendMessageW has returned.
    std::wstring wide = Widen(text);
    LVITEMW item{};
    item.iSubItem = column;
    item.pszText = wide.data();
    SendMessageW(list, LVM_SETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
}

// Inserts the row with the text of column 0. It must come before SetCell for that row, which can
// only fill an item that exists.
void AddRow(HWND list, int row, const std::string& first) {
    std::wstring wide = Widen(first);
    LVITEMW item{};
    item.mask = LVIF_TEXT;
    item.iItem = row;
    item.pszText = wide.data();
    SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
}

// Sets the list's columns: as many as `captions`, each of its width.
void SetColumns(HWND list, const std::vector<std::string>& captions,
                const std::vector<int>& widths) {
    const int have = Header_GetItemCount(ListView_GetHeader(list));
    // Surplus columns go from the right, so the indices still to be deleted don't shift: going
    // from 5 columns to 3 deletes 4, then 3.
    for (int c = have - 1; c >= static_cast<int>(captions.size()); --c)
        SendMessageW(list, LVM_DELETECOLUMN, static_cast<WPARAM>(c), 0);
    for (std::size_t c = 0; c < captions.size(); ++c) {
        std::wstring text = Widen(captions[c]);
        LVCOLUMNW column{};
        column.mask = LVCF_TEXT | LVCF_WIDTH;
        column.pszText = text.data();
        column.cx = widths[c];
        // Columns already there are changed in place and only the missing ones inserted, so a
        // repeated call adds no duplicates.
        SendMessageW(list, static_cast<int>(c) < have ? LVM_SETCOLUMNW : LVM_INSERTCOLUMNW, c,
                     reinterpret_cast<LPARAM>(&column));
    }
}

}  // namespace

HistoryWindow::HistoryWindow(HistoryStore& store, HWND owner, UINT dpi, UiLanguage language,
                             SaveAsker askSave)
    : presenter_(store, language), askSave_(std::move(askSave)), dpi_(dpi) {
    RegisterClassOnce(&HistoryWindow::Procedure);
    // `this` travels as the creation parameter; Procedure stores it and sets hwnd_ during
    // WM_NCCREATE, before this call returns.
    hwnd_ = CreateWindowExW(WS_EX_CONTROLPARENT, kClass, L"", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                            CW_USEDEFAULT, Scale(kWidth), Scale(kHeight), owner, nullptr,
                            GetModuleHandleW(nullptr), this);
    // The destructor doesn't run when the constructor throws, so this comes before the font is
    // created.
    if (!hwnd_) throw std::runtime_error("CreateWindowExW failed (History)");
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    // Children start with no size or position; Layout at the end of the constructor places them.
    const auto make = [&](const wchar_t* cls, DWORD exStyle, DWORD style, int id) {
        return CreateWindowExW(exStyle, cls, L"", WS_CHILD | WS_VISIBLE | style, 0, 0, 0, 0, hwnd_,
                               reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance,
                               nullptr);
    };
    const DWORD listStyle = WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS;
    list_ = make(WC_LISTVIEWW, WS_EX_CLIENTEDGE, listStyle, IDC_HistoryList);
    pumpTitle_ = make(L"STATIC", 0, SS_LEFT | SS_NOPREFIX, IDC_HistoryPumpTitle);
    pump_ = make(WC_LISTVIEWW, WS_EX_CLIENTEDGE, listStyle | LVS_NOSORTHEADER, IDC_HistoryPump);
    status_ = make(L"STATIC", 0, SS_LEFT | SS_NOPREFIX, IDC_HistoryStatus);
    compare_ = make(L"BUTTON", 0, BS_PUSHBUTTON | WS_TABSTOP, IDC_HistoryCompare);
    export_ = make(L"BUTTON", 0, BS_PUSHBUTTON | WS_TABSTOP, IDC_HistoryExport);
    more_ = make(L"BUTTON", 0, BS_PUSHBUTTON | WS_TABSTOP, IDC_HistoryMore);
    close_ = make(L"BUTTON", 0, BS_PUSHBUTTON | WS_TABSTOP, IDC_HistoryClose);
    for (HWND l : {list_, pump_})
        SendMessageW(l, LVM_SETEXTENDEDLISTVIEWSTYLE, 0,
                     LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES | LVS_EX_INFOTIP);
    // 8 points as a negative height, which asks for character height rather than cell height: at
    // 96 dpi 8 * 96 / 72 rounds to 11, at 144 dpi it is 16.
    font_ = CreateFontW(-MulDiv(8, static_cast<int>(dpi_), 72), 0, 0, 0, FW_NORMAL, FALSE, FALSE,
                        FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                        DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS, L"Microsoft Sans Serif");
    for (HWND h : {list_, pumpTitle_, pump_, status_, compare_, export_, more_, close_})
        SendMessageW(h, WM_SETFONT, reinterpret_cast<WPARAM>(font_), TRUE);
    Retranslate();
    Layout();
}

// DestroyWindow sends messages back into Handle, so it runs while the members are still alive. The
// font goes last because the controls use it until they are destroyed.
HistoryWindow::~HistoryWindow() {
    if (hwnd_) DestroyWindow(hwnd_);
    if (font_) DeleteObject(font_);
}

void HistoryWindow::Show() {
    if (!hwnd_) return;
    // Reload comes first, since FillList and ShowStatus only copy what the presenter holds.
    presenter_.Reload();
    FillList();
    ShowStatus();
    if (!IsWindowVisible(hwnd_)) ShowWindow(hwnd_, SW_SHOWNORMAL);
    SetForegroundWindow(hwnd_);
}

void HistoryWindow::SetLanguage(UiLanguage language) {
    // The presenter takes the language even when the window is gone. Otherwise the captions, the
    // rows and a pump table already shown are written again from its new texts.
    presenter_.SetLanguage(language);
    if (!hwnd_) return;
    Retranslate();
    FillList();
    if (const auto table = presenter_.ShownPump()) ShowPump(*table);
}

void HistoryWindow::Retranslate() {
    SetWindowTextW(hwnd_, Widen(presenter_.Title()).c_str());
    SetWindowTextW(compare_, Widen(presenter_.CompareText()).c_str());
    SetWindowTextW(export_, Widen(presenter_.ExportText()).c_str());
    SetWindowTextW(more_, Widen(presenter_.MoreText()).c_str());
    SetWindowTextW(close_, Widen(presenter_.CloseText()).c_str());
    std::vector<std::string> captions;
    std::vector<int> widths;
    for (int c = 0; c < presentation::HistoryPresenter::kColumnCount; ++c) {
        captions.push_back(presenter_.Header(c));
        widths.push_back(Scale(kColumnWidths[c]));
    }
    SetColumns(list_, captions, widths);
}

void HistoryWindow::FillList() {
    // Redrawing is off while the rows are replaced, to avoid flicker. Switching it back on doesn't
    // repaint what changed meanwhile, hence the InvalidateRect.
    SendMessageW(list_, WM_SETREDRAW, FALSE, 0);
    SendMessageW(list_, LVM_DELETEALLITEMS, 0, 0);
    AppendRows(0);
    SendMessageW(list_, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(list_, nullptr, TRUE);
}

// Adds the presenter's rows from index `from` to the end; the list must already hold exactly the
// rows before it, so that list row and event index stay equal.
void HistoryWindow::AppendRows(int from) {
    for (int row = from; row < presenter_.RowCount(); ++row) {
        const HistoryEvent& e = presenter_.EventAt(row);
        AddRow(list_, row, presenter_.CellText(e, 0));
        for (int c = 1; c < presentation::HistoryPresenter::kColumnCount; ++c)
            SetCell(list_, row, c, presenter_.CellText(e, c));
    }
    EnableWindow(more_, presenter_.HasMore());
}

void HistoryWindow::ShowPump(const presentation::HistoryPresenter::PumpTable& table) {
    SetWindowTextW(pumpTitle_, Widen(table.title).c_str());
    // Column 0 has no caption and carries the row names, so the table's own columns start at list
    // column 1: cells[0][1] lands in row 0, column 2.
    std::vector<std::string> captions{""};
    std::vector<int> widths{Scale(70)};
    for (const std::string& column : table.columns) {
        captions.push_back(column);
        widths.push_back(Scale(170));
    }
    SendMessageW(pump_, LVM_DELETEALLITEMS, 0, 0);
    SetColumns(pump_, captions, widths);
    // `cells` is indexed alongside `rows` and needs an entry for each of them.
    for (std::size_t y = 0; y < table.rows.size(); ++y) {
        AddRow(pump_, static_cast<int>(y), table.rows[y]);
        for (std::size_t x = 0; x < table.cells[y].size(); ++x)
            SetCell(pump_, static_cast<int>(y), static_cast<int>(x + 1), table.cells[y][x]);
    }
}

void HistoryWindow::Compare() {
    // The search starts before the first row and gives -1 when nothing is selected; that value
    // goes to the presenter as it is. Without a table the lower list keeps its contents, but the
    // status is refreshed either way.
    const int row = static_cast<int>(
        SendMessageW(list_, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
    if (const auto table = presenter_.ComparePump(row)) ShowPump(*table);
    ShowStatus();
}

void HistoryWindow::More() {
    // Taken before LoadMore, which raises the row count: with 100 rows listed, the new ones are
    // appended from row 100 and the old ones stay untouched.
    const int from = presenter_.RowCount();
    if (presenter_.LoadMore()) AppendRows(from);
    EnableWindow(more_, presenter_.HasMore());
    ShowStatus();
}

void HistoryWindow::Export() {
    const presentation::SaveQuestion question = presenter_.CsvQuestion();
    // An empty askSave_ means the system's dialog. A cancelled dialog or an empty path leaves the
    // status line as it was.
    const std::optional<presentation::SaveAnswer> answer =
        askSave_ ? askSave_(hwnd_, question) : AskSaveFile(hwnd_, question);
    if (!answer || answer->path.empty()) return;
    presenter_.ExportCsv(answer->path);
    ShowStatus();
}

void HistoryWindow::ShowStatus() { SetWindowTextW(status_, Widen(presenter_.Status()).c_str()); }

// Works upwards from the bottom edge: buttons, status line, then the two lists share the remaining
// height 3 to 2. At 96 dpi with a client height of 500, buttonsTop is 467, statusTop 436 and
// listsHeight 391; the upper list gets 234 and the lower one, from 273, the other 157, ending one
// gap above the status line.
void HistoryWindow::Layout() {
    RECT rc{};
    GetClientRect(hwnd_, &rc);
    const int m = Scale(kMargin), gap = Scale(kGap), row = Scale(kRowHeight);
    const int width = rc.right - 2 * m;
    const int buttonsTop = rc.bottom - m - row;
    const int statusTop = buttonsTop - gap - row;
    const int listsHeight = statusTop - gap - m - row - gap;
    const int listHeight = listsHeight * 3 / 5;
    MoveWindow(list_, m, m, width, listHeight, TRUE);
    const int titleTop = m + listHeight + gap;
    MoveWindow(pumpTitle_, m, titleTop, width, row, TRUE);
    MoveWindow(pump_, m, titleTop + row, width, statusTop - gap - titleTop - row, TRUE);
    MoveWindow(status_, m, statusTop, width, row, TRUE);
    int x = m;
    for (HWND b : {compare_, export_, more_}) {
        MoveWindow(b, x, buttonsTop, Scale(kButtonWidth), row, TRUE);
        x += Scale(kButtonWidth) + gap;
    }
    MoveWindow(close_, rc.right - m - Scale(kButtonWidth), buttonsTop, Scale(kButtonWidth), row,
               TRUE);
}

LRESULT CALLBACK HistoryWindow::Procedure(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lp);
        auto* self = static_cast<HistoryWindow*>(create->lpCreateParams);
        self->hwnd_ = hwnd;
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    auto* self = reinterpret_cast<HistoryWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    // Messages can arrive before WM_NCCREATE has stored the pointer, or after WM_NCDESTROY has
    // cleared it; they get the default handling.
    if (!self) return DefWindowProcW(hwnd, msg, wp, lp);
    return self->Handle(msg, wp, lp);
}

LRESULT HistoryWindow::Handle(UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case WM_SIZE:
            Layout();
            return 0;
        case WM_CLOSE:
            // Hidden, not destroyed: the main window makes it once.
            ShowWindow(hwnd_, SW_HIDE);
            return 0;
        case WM_NOTIFY: {
            const auto* hdr = reinterpret_cast<const NMHDR*>(lp);
            // Compare takes the row from the list's selection, not from the notification.
            if (hdr->hwndFrom == list_ && hdr->code == NM_DBLCLK) {
                Compare();
                return 0;
            }
            break;
        }
        case WM_COMMAND:
            if (HIWORD(wp) != BN_CLICKED) break;
            switch (LOWORD(wp)) {
                case IDC_HistoryCompare:
                    Compare();
                    return 0;
                case IDC_HistoryExport:
                    Export();
                    return 0;
                case IDC_HistoryMore:
                    More();
                    return 0;
                case IDC_HistoryClose:
                // IDCANCEL is what IsDialogMessage sends for the Esc key.
                case IDCANCEL:
                    ShowWindow(hwnd_, SW_HIDE);
                    return 0;
            }
            break;
        // The last message of the window, whether the destructor or the owner's destruction caused
        // it. Clearing both links keeps the destructor from destroying the window twice; the local
        // copy is needed because DefWindowProcW still wants the handle.
        case WM_NCDESTROY: {
            const HWND hwnd = hwnd_;
            SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
            hwnd_ = nullptr;
            return DefWindowProcW(hwnd, msg, wp, lp);
        }
    }
    return DefWindowProcW(hwnd_, msg, wp, lp);
}

}  // namespace vpdiag::win32
