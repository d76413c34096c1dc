// The default error box and the one wrapper every UI handler runs through.
//
// No routine of the program catches an error of its own: a handler that fails
// ends at the failing step, the box shows the error, and the program carries on.
#pragma once

#include <QString>
#include <exception>
#include <string>
#include <utility>

class QWidget;

namespace vpdiag {

// The error's text as the box shows it, in the installed language
// (ErrorBoxText with the translations' ErrorTranslator). Safe on any thread.
QString ShownError(const std::exception& error);
QString ShownError(const std::string& what);

// The program's title for an executable path: the file name up to its first
// dot, every letter after the first in lower case ("/opt/VPDIAG.exe" -> "Vpdiag").
QString ProgramTitleFor(const QString& executablePath);
// The title of the running program; the caption of its message boxes.
QString ProgramTitle();

// Modal: stop icon, the program's title, one OK button; `text` as ShownError made it.
void ShowErrorBox(QWidget* parent, const QString& text);

// Runs one UI handler; an error it raises ends it and shows in the error box.
template <class Handler>
void Guarded(QWidget* parent, Handler&& handler) {
    try {
        std::forward<Handler>(handler)();
    } catch (const std::exception& e) {
        ShowErrorBox(parent, ShownError(e));
    }
}

}  // namespace vpdiag
