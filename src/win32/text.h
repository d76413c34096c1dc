// Our texts are UTF-8; Win32 takes UTF-16. They convert here, at the edge,
// so that the Russian texts and the catalogue show correctly whatever the
// system's ANSI code page is.
#pragma once

#include <string>
#include <string_view>

namespace vpdiag::win32 {

// Invalid UTF-8 becomes U+FFFD, never an error: the unit's bytes may be anything.
std::wstring Widen(std::string_view utf8);
std::string Narrow(std::wstring_view utf16);

// An edit control's lines end in CR LF; ours in LF.
std::wstring ToEditText(std::wstring_view text);
std::wstring FromEditText(std::wstring_view text);

}  // namespace vpdiag::win32
