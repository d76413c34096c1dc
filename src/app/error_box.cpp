#include "app/error_box.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMessageBox>

namespace vpdiag {

QString ErrorBoxText(const std::string& what) {
    std::string text = what;
    // Compared as an unsigned byte: the last byte of a Cyrillic letter in UTF-8
    // is above 0x7F and so sorts after '.' as well.
    if (!text.empty() && static_cast<unsigned char>(text.back()) > '.') text += '.';
    return QString::fromStdString(text);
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
