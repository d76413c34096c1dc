/*
 * Runs the system's modal save and print dialogs and turns their results into the program's own
 * terms. Text goes in as UTF-8, is widened for the call and narrowed on return. Cancelling and a
 * dialog error look the same to the caller: nullopt or a null DC.
 */
#include "win32/file_dialogs.h"

#include <commdlg.h>
#include <shlobj.h>

#include <string>
#include <vector>

#include "win32/text.h"

namespace vpdiag::win32 {

std::optional<presentation::SaveAnswer> AskSaveFile(HWND owner,
                                                    const presentation::SaveQuestion& question) {
    // "label\0pattern\0...\0\0"
    std::wstring filter;
    for (const presentation::FileType& t : question.types) {
        filter += Widen(t.label);
        filter.push_back(L'\0');
        filter += Widen(t.pattern);
        filter.push_back(L'\0');
    }
    // Ends the list: the last pattern's own null plus this one.
    filter.push_back(L'\0');
    std::vector<wchar_t> file(32768, L'\0');
    const std::wstring suggested = Widen(question.suggestedName);
    // copy() adds no terminator; stopping at 32767 characters leaves the buffer's last zero in
    // place.
    suggested.copy(file.data(), std::min(suggested.size(), file.size() - 1));
    // The user's documents, as the Qt window offers them.
    std::wstring folder;
    PWSTR documents = nullptr;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_Documents, 0, nullptr, &documents)))
        folder = documents;
    // Needed after a failed call too; freeing null does nothing.
    CoTaskMemFree(documents);
    const std::wstring title = Widen(question.title);

    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = owner;
    ofn.lpstrFilter = filter.c_str();
    // The dialog counts filters from 1: type 0 goes in as 1 and comes back as 0 below.
    ofn.nFilterIndex = static_cast<DWORD>(question.chosenType + 1);
    ofn.lpstrFile = file.data();
    ofn.nMaxFile = static_cast<DWORD>(file.size());
    ofn.lpstrInitialDir = folder.empty() ? nullptr : folder.c_str();
    ofn.lpstrTitle = title.c_str();
    ofn.Flags = OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR | OFN_EXPLORER;
    if (!GetSaveFileNameW(&ofn)) return std::nullopt;
    presentation::SaveAnswer answer;
    answer.path = Narrow(file.data());
    answer.type = ofn.nFilterIndex > 0 ? ofn.nFilterIndex - 1 : 0;
    return answer;
}

HDC AskPrinter(HWND owner) {
    PRINTDLGW pd{};
    pd.lStructSize = sizeof pd;
    pd.hwndOwner = owner;
    pd.Flags = PD_RETURNDC | PD_NOSELECTION | PD_NOPAGENUMS | PD_USEDEVMODECOPIESANDCOLLATE;
    if (!PrintDlgW(&pd)) return nullptr;
    // The DC is already made, so both blocks can go; the caller must delete the DC.
    if (pd.hDevMode) GlobalFree(pd.hDevMode);
    if (pd.hDevNames) GlobalFree(pd.hDevNames);
    return pd.hDC;
}

}  // namespace vpdiag::win32
