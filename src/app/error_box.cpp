#include "app/error_box.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMessageBox>

#include "dialogue/error_text.h"
#include "i18n/translations.h"

namespace vpdiag {

QString ShownError(const std::exception& error) {
    return QString::fromStdString(ErrorBoxText(error, ErrorTranslator()));
}

QString ShownError(const std::string& what) {
    return QString::fromStdString(ErrorBoxText(what, ErrorTranslator()));
}

QString ProgramTitleFor(const QString& executablePath) {
    const QString name = QFileInfo(executablePath).fileName();
    const QString stem = name.left(name.indexOf(QLatin1Char('.')));
    if (stem.isEmpty()) return stem;
    return stem.left(1) + stem.mid(1).toLower();
}

QString ProgramTitle() { return ProgramTitleFor(QCoreApplication::applicationFilePath()); }

void ShowErrorBox(QWidget* parent, const QString& text) {
    QMessageBox box(QMessageBox::Critical, ProgramTitle(), text, QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

}  // namespace vpdiag
