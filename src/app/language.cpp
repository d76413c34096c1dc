#include "app/language.h"

#include <QCoreApplication>
#include <QEvent>
#include <QSettings>

namespace vpdiag {

Language::Language(QObject* parent) : QObject(parent) {}

// The translators go with translators_.
Language::~Language() = default;

void Language::ApplyStored() { Apply(StoredLanguage()); }

void Language::Choose(UiLanguage lang) {
    QSettings().setValue(QLatin1String(kLanguageKey), QString::fromLatin1(LanguageCode(lang)));
    Apply(lang);
}

void Language::Apply(UiLanguage lang) {
    current_ = lang;
    translators_.Install(lang);
    // The application posts LanguageChange to every window; deliver it now,
    // so the whole window reads in the new language when this returns.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
    emit changed(lang);
}

}  // namespace vpdiag
