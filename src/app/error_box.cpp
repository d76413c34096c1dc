#include "app/error_box.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMessageBox>
#include <QRegularExpression>
#include <string_view>

#include "port/errors.h"

namespace vpdiag {

namespace {

// The fixed messages an error can carry, for lupdate. They are looked up by
// the text the error brings, so each must stay the port's own text.
//: Error box; port.ini names the serial port.
constexpr const char* kPortFileMissing = QT_TRANSLATE_NOOP("vpdiag", "Cannot open file port.ini");
//: Error box.
constexpr const char* kPortFileUnwritable =
    QT_TRANSLATE_NOOP("vpdiag", "Cannot create file port.ini");
constexpr const char* kSerialSteps[] = {
    //: Error box, followed by the system's error code.
    QT_TRANSLATE_NOOP("vpdiag", "Unable to open com port"),
    //: Error box, followed by the system's error code.
    QT_TRANSLATE_NOOP("vpdiag", "SetupComm function failed"),
    //: Error box: baud rate, parity, stop bits.
    QT_TRANSLATE_NOOP("vpdiag", "SetCommState function failed"),
    //: Error box.
    QT_TRANSLATE_NOOP("vpdiag", "SetCommTimeouts failed"),
    //: Error box.
    QT_TRANSLATE_NOOP("vpdiag", "PurgeComm function failed"),
    //: Error box: the break that wakes the control unit.
    QT_TRANSLATE_NOOP("vpdiag", "EscapeCommFunction function failed"),
    //: Error box.
    QT_TRANSLATE_NOOP("vpdiag", "WriteFile function failed"),
    //: Error box.
    QT_TRANSLATE_NOOP("vpdiag", "ReadFile function failed"),
    //: Error box.
    QT_TRANSLATE_NOOP("vpdiag", "ClearCommError function failed"),
};
static_assert(std::string_view(kSerialSteps[0]) == serial_msg::kOpen);
static_assert(std::string_view(kSerialSteps[1]) == serial_msg::kSetupComm);
static_assert(std::string_view(kSerialSteps[2]) == serial_msg::kSetCommState);
static_assert(std::string_view(kSerialSteps[3]) == serial_msg::kSetCommTimeouts);
static_assert(std::string_view(kSerialSteps[4]) == serial_msg::kPurge);
static_assert(std::string_view(kSerialSteps[5]) == serial_msg::kBreak);
static_assert(std::string_view(kSerialSteps[6]) == serial_msg::kWrite);
static_assert(std::string_view(kSerialSteps[7]) == serial_msg::kRead);
static_assert(std::string_view(kSerialSteps[8]) == serial_msg::kClearCommError);
static_assert(std::string_view(kPortFileMissing) == "Cannot open file port.ini");
static_assert(std::string_view(kPortFileUnwritable) == "Cannot create file port.ini");

QString Tr(const QString& source) {
    return QCoreApplication::translate("vpdiag", source.toUtf8().constData());
}

// The error's text in the window's language. Without a translator every
// lookup gives back its source, so the text stays the error's own.
QString Translated(const std::string& what) {
    const QString text = QString::fromStdString(what);
    static const QRegularExpression serial(QStringLiteral("^(.*) \\(win error code: (-?\\d+)\\)$"));
    const QRegularExpressionMatch m = serial.match(text);
    if (!m.hasMatch()) return Tr(text);
    //: Error box: %1 is the failed step, %2 the system's error number.
    return QCoreApplication::translate("vpdiag", "%1 (win error code: %2)")
        .arg(Tr(m.captured(1)), m.captured(2));
}

}  // namespace

QString ErrorBoxText(const std::string& what) {
    QString text = Translated(what);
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
