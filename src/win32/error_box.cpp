#include "win32/error_box.h"

#include <windows.h>

#include "win32/text.h"

namespace vpdiag::win32 {

std::string ProgramTitleFor(std::string_view executablePath) {
    const std::size_t slash = executablePath.find_last_of("\\/");
    std::wstring name =
        Widen(slash == std::string_view::npos ? executablePath : executablePath.substr(slash + 1));
    name = name.substr(0, name.find(L'.'));
    if (name.size() > 1) {
        // Lower case as the system's locale-independent mapping has it, so a
        // Cyrillic file name is lowered too.
        CharLowerBuffW(name.data() + 1, static_cast<DWORD>(name.size() - 1));
    }
    return Narrow(name);
}

std::string ProgramTitle() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n < path.size()) {
            path.resize(n);
            break;
        }
        path.resize(path.size() * 2);
    }
    return ProgramTitleFor(Narrow(path));
}

}  // namespace vpdiag::win32
