// Windows gives the arguments in UTF-16 (wmain, linked with -municode); the
// ANSI ones of main() would lose every character outside the system's code
// page, so a file name of --trace or --report in Cyrillic on a Western
// Windows. They are taken in UTF-8, once, as the rest of the tool has every
// text.
#include <windows.h>

#include <string>
#include <vector>

#include "cli/entry.h"

int wmain(int argc, wchar_t* argv[]) {
    std::vector<std::string> args;
    for (int i = 0; i < argc; ++i) {
        const std::wstring w(argv[i]);
        const int n = ::WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()),
                                            nullptr, 0, nullptr, nullptr);
        std::string s(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
        if (n > 0)
            ::WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), s.data(), n,
                                  nullptr, nullptr);
        args.push_back(std::move(s));
    }
    std::vector<char*> pointers;
    for (std::string& a : args) pointers.push_back(a.data());
    pointers.push_back(nullptr);
    return vpdiag::cli::RunProgram(argc, pointers.data());
}
