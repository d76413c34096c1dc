// The program's title: the caption of its message boxes.
#pragma once

#include <string>
#include <string_view>

namespace vpdiag::win32 {

// The program's title for an executable path (either slash): the file name
// up to its first dot, every letter after the first in lower case
// ("C:\\Tools\\VPDIAG.exe" -> "Vpdiag"). UTF-8 in and out.
std::string ProgramTitleFor(std::string_view executablePath);
// The title of the running program: the caption of its message boxes.
std::string ProgramTitle();

}  // namespace vpdiag::win32
