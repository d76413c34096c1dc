// The program's title: the caption of its message boxes.
#pragma once

#include <QString>

namespace vpdiag {

// The program's title for an executable path: the file name up to its first
// dot, every letter after the first in lower case ("/opt/VPDIAG.exe" -> "Vpdiag").
QString ProgramTitleFor(const QString& executablePath);
// The title of the running program.
QString ProgramTitle();

}  // namespace vpdiag
