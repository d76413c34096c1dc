#include "i18n/translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QSettings>
#include <string_view>

#include "dialogue/error_text.h"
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

}  // namespace

TranslateText ErrorTranslator() {
    return
        [](const std::string& source) { return Tr(QString::fromStdString(source)).toStdString(); };
}

namespace {
//: Error box: %1 is the failed step, %2 the system's error number.
[[maybe_unused]] constexpr const char* kSerialFormat =
    QT_TRANSLATE_NOOP("vpdiag", "%1 (win error code: %2)");
static_assert(std::string_view(kSerialFormat) == kSerialErrorFormat);
}  // namespace

UiLanguage StoredLanguage() {
    const QString code = QSettings().value(QLatin1String(kLanguageKey)).toString();
    return LanguageFromCode(code.toStdString()).value_or(UiLanguage::kAsSpecified);
}

Translators::~Translators() { Remove(); }

void Translators::Remove() {
    if (ownInstalled_) QCoreApplication::removeTranslator(&own_);
    if (qtInstalled_) QCoreApplication::removeTranslator(&qt_);
    ownInstalled_ = qtInstalled_ = false;
}

void Translators::Install(UiLanguage lang) {
    Remove();
    if (lang == UiLanguage::kAsSpecified) return;
    const QString code = QString::fromLatin1(LanguageCode(lang));
    ownInstalled_ = own_.load(QStringLiteral(":/i18n/vpdiag_") + code + QStringLiteral(".qm")) &&
                    QCoreApplication::installTranslator(&own_);
    qtInstalled_ = qt_.load(QStringLiteral("qtbase_") + code,
                            QLibraryInfo::path(QLibraryInfo::TranslationsPath)) &&
                   QCoreApplication::installTranslator(&qt_);
}

}  // namespace vpdiag
