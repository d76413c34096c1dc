// The window's language: "As specified" (every text as the tool has always
// shown it, no translator), English or Russian. The choice is a setting and
// takes effect at once: the translator is swapped and every widget gets its
// LanguageChange event before Choose returns.
#pragma once

#include <QObject>

#include "i18n/translations.h"

namespace vpdiag {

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

    UiLanguage current_ = UiLanguage::kAsSpecified;
    Translators translators_;
};

}  // namespace vpdiag
