/*
 * Ties each interface language to a code, used both in the settings and in the catalogue file
 * names, and installs the matching translators. Install first removes what an earlier call
 * installed; two flags record which translator really went in, so Remove takes out just those.
 */
#include "app/translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QSettings>

namespace vpdiag {

QString LanguageCode(UiLanguage lang) {
    switch (lang) {
        case UiLanguage::kEnglish:
            return QStringLiteral("en");
        case UiLanguage::kRussian:
            return QStringLiteral("ru");
        case UiLanguage::kAsSpecified:
            break;
    }
    return QStringLiteral("as-specified");
}

std::optional<UiLanguage> LanguageFromCode(const QString& code) {
    // Compares against LanguageCode, so the codes stand in one place; a new language must join
    // this list to be recognised.
    for (UiLanguage lang : {UiLanguage::kAsSpecified, UiLanguage::kEnglish, UiLanguage::kRussian}) {
        if (code == LanguageCode(lang)) return lang;
    }
    return std::nullopt;
}

UiLanguage StoredLanguage() {
    const QString code = QSettings().value(QLatin1String(kLanguageKey)).toString();
    return LanguageFromCode(code).value_or(UiLanguage::kAsSpecified);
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
    const QString code = LanguageCode(lang);
    // Installed only if it loaded. The two catalogues are independent: without Qt's, the program's
    // own still works.
    ownInstalled_ = own_.load(QStringLiteral(":/i18n/vpdiag_") + code + QStringLiteral(".qm")) &&
                    QCoreApplication::installTranslator(&own_);
    qtInstalled_ = qt_.load(QStringLiteral("qtbase_") + code,
                            QLibraryInfo::path(QLibraryInfo::TranslationsPath)) &&
                   QCoreApplication::installTranslator(&qt_);
}

}  // namespace vpdiag
