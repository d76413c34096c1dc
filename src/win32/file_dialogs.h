// The system's common Save dialog and Print dialog, for what the
// presentation asks. UI thread.
#pragma once

#include <windows.h>

#include <functional>
#include <optional>

#include "presentation/readings_presenter.h"

namespace vpdiag::win32 {

// Asks for a file to save, as `question` says; nullopt when cancelled. The
// tests put their own in its place.
using SaveAsker = std::function<std::optional<presentation::SaveAnswer>(
    HWND owner, const presentation::SaveQuestion& question)>;
std::optional<presentation::SaveAnswer> AskSaveFile(HWND owner,
                                                    const presentation::SaveQuestion& question);

// The printer's device context from the system's print dialog; null when
// cancelled. The caller deletes it (DeleteDC).
using PrinterAsker = std::function<HDC(HWND owner)>;
HDC AskPrinter(HWND owner);

}  // namespace vpdiag::win32
