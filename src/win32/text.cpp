/*
 * Converts text between UTF-8 and UTF-16, and line ends between LF and an edit control's CR LF.
 * Both encoding functions call Windows twice: once without a buffer to learn the length, then to
 * fill a string of that size.
 */
#include "win32/text.h"

#include <windows.h>

namespace vpdiag::win32 {

std::wstring Widen(std::string_view utf8) {
    // Windows treats a length of 0 as an error, so empty text is answered here.
    if (utf8.empty()) return {};
    const int n =
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
    return out;
}

std::string Narrow(std::wstring_view utf16) {
    if (utf16.empty()) return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()),
                                      nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()), out.data(), n,
                        nullptr, nullptr);
    return out;
}

std::wstring ToEditText(std::wstring_view text) {
    std::wstring out;
    out.reserve(text.size() + text.size() / 16);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const wchar_t c = text[i];
        if (c == L'\n') {
            out += L"\r\n";
        } else if (c == L'\r') {
            // A CR of its own, or of a CR LF, ends one line.
            out += L"\r\n";
            // Skips the LF of a CR LF pair so that it does not count as a second line end:
            // "a\r\nb\rc" becomes "a\r\nb\r\nc".
            if (i + 1 < text.size() && text[i + 1] == L'\n') ++i;
        } else {
            out += c;
        }
    }
    return out;
}

std::wstring FromEditText(std::wstring_view text) {
    std::wstring out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Drops a CR only in front of an LF; a lone CR stays.
        if (text[i] == L'\r' && i + 1 < text.size() && text[i + 1] == L'\n') continue;
        out += text[i];
    }
    return out;
}

}  // namespace vpdiag::win32
