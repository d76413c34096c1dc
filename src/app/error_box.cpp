/*
 * Derives the program's display title from its executable's file name.
 */
#include "app/error_box.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace vpdiag {

QString ProgramTitleFor(const QString& executablePath) {
    const QString name = QFileInfo(executablePath).fileName();
    // Without a dot, indexOf gives -1 and left(-1) keeps the whole name.
    const QString stem = name.left(name.indexOf(QLatin1Char('.')));
    if (stem.isEmpty()) return stem;
    return stem.left(1) + stem.mid(1).toLower();
}

QString ProgramTitle() { return ProgramTitleFor(QCoreApplication::applicationFilePath()); }

}  // namespace vpdiag
