#include "app/language.h"

#include <QCoreApplication>
#include <QEvent>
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
    for (UiLanguage lang : {UiLanguage::kAsSpecified, UiLanguage::kEnglish, UiLanguage::kRussian}) {
        if (code == LanguageCode(lang)) return lang;
    }
    return std::nullopt;
}

CatalogueLanguage CatalogueFor(UiLanguage lang) {
    switch (lang) {
        case UiLanguage::kEnglish:
            return CatalogueLanguage::kEnglish;
        case UiLanguage::kRussian:
            return CatalogueLanguage::kRussian;
        case UiLanguage::kAsSpecified:
            break;
    }
    return CatalogueLanguage::kAsSpecified;
}

Language::Language(QObject* parent) : QObject(parent) {}

Language::~Language() { Uninstall(); }

void Language::ApplyStored() {
    const QString code = QSettings().value(QLatin1String(kLanguageKey)).toString();
    Apply(LanguageFromCode(code).value_or(UiLanguage::kAsSpecified));
}

void Language::Choose(UiLanguage lang) {
    QSettings().setValue(QLatin1String(kLanguageKey), LanguageCode(lang));
    Apply(lang);
}

void Language::Uninstall() {
    if (ownInstalled_) QCoreApplication::removeTranslator(&own_);
    if (qtInstalled_) QCoreApplication::removeTranslator(&qt_);
    ownInstalled_ = qtInstalled_ = false;
}

void Language::Apply(UiLanguage lang) {
    Uninstall();
    current_ = lang;
    // As specified has no translator at all: every text is its source, byte
    // for byte, and so are Qt's own ("OK", "Yes", "No").
    if (lang != UiLanguage::kAsSpecified) {
        const QString code = LanguageCode(lang);
        ownInstalled_ =
            own_.load(QStringLiteral(":/i18n/vpdiag_") + code + QStringLiteral(".qm")) &&
            QCoreApplication::installTranslator(&own_);
        qtInstalled_ = qt_.load(QStringLiteral("qtbase_") + code,
                                QLibraryInfo::path(QLibraryInfo::TranslationsPath)) &&
                       QCoreApplication::installTranslator(&qt_);
    }
    // The application posts LanguageChange to every window; deliver it now,
    // so the whole window reads in the new language when this returns.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
    emit changed(lang);
}

}  // namespace vpdiag
