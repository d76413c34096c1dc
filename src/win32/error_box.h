// The default error box: the error's text with its full stop, the program's
// title, a stop icon and one OK button. No handler catches an error of its
// own: each runs through Guarded, which shows what it raised and carries on.
#pragma once

#include <string>
#include <string_view>

namespace vpdiag::win32 {

// The error's text as the box shows it: a full stop is added when the last
// byte sorts after '.' (so "... port.ini" gains one, "... code: 2)" does not).
std::string ErrorBoxText(std::string_view what);

// The program's title for an executable path (either slash): the file name
// up to its first dot, every letter after the first in lower case
// ("C:\\Tools\\VPDIAG.exe" -> "Vpdiag"). UTF-8 in and out.
std::string ProgramTitleFor(std::string_view executablePath);
// The title of the running program: the caption of its message boxes.
std::string ProgramTitle();

}  // namespace vpdiag::win32
