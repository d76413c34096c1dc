#include "app/error_box.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMessageBox>

#include "i18n/translations.h"

namespace vpdiag {

QString ErrorBoxText(const std::string& what) {
    QString text = TranslatedError(what);
    // Compared as an unsigned byte of the UTF-8 text: the last byte of a
    // Cyrillic letter is above 0x7F and so sorts after '.' as well.
    const QByteArray bytes = text.toUtf8();
    if (!bytes.isEmpty() && static_cast<unsigned char>(bytes.back()) > '.')
        text += QLatin1Char('.');
    return text;
}

QString ProgramTitleFor(const QString& executablePath) {
    const QString name = QFileInfo(executablePath).fileName();
    const QString stem = name.left(name.indexOf(QLatin1Char('.')));
    if (stem.isEmpty()) return stem;
    return stem.left(1) + stem.mid(1).toLower();
}

QString ProgramTitle() { return ProgramTitleFor(QCoreApplication::applicationFilePath()); }

void ShowErrorBox(QWidget* parent, const std::string& what) {
    QMessageBox box(QMessageBox::Critical, ProgramTitle(), ErrorBoxText(what), QMessageBox::Ok,
                    parent);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

}  // namespace vpdiag
