// The window's language: "As specified" (every text as the tool has always
// shown it, no translator), English or Russian. The choice is a setting and
// takes effect at once: the translator is swapped and every widget gets its
// LanguageChange event before Choose returns.
#pragma once

#include <QObject>
#include <QString>
#include <QTranslator>
#include <optional>

#include "faults/catalogue.h"

namespace vpdiag {

enum class UiLanguage { kAsSpecified, kEnglish, kRussian };

// QSettings key and values: "as-specified" | "en" | "ru".
inline constexpr char kLanguageKey[] = "ui/language";

QString LanguageCode(UiLanguage lang);
std::optional<UiLanguage> LanguageFromCode(const QString& code);
// The fault catalogue that goes with a window language.
CatalogueLanguage CatalogueFor(UiLanguage lang);

class Language : public QObject {
    Q_OBJECT
  public:
    explicit Language(QObject* parent = nullptr);
    // Takes its translators out again, so the texts fall back to the sources.
    ~Language() override;

    // Applies the stored choice (an unknown or missing value: as specified).
    void ApplyStored();
    // Applies `lang` and stores it.
    void Choose(UiLanguage lang);
    UiLanguage Current() const { return current_; }

  signals:
    void changed(vpdiag::UiLanguage lang);

  private:
    void Apply(UiLanguage lang);
    void Uninstall();

    UiLanguage current_ = UiLanguage::kAsSpecified;
    QTranslator own_;  // ours, from the resources
    QTranslator qt_;   // Qt's own dialogue buttons ("Yes", "No"), where installed
    bool ownInstalled_ = false;
    bool qtInstalled_ = false;
};

}  // namespace vpdiag
