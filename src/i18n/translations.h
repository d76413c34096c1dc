// The translations every front end shares: our texts (i18n/*.ts, compiled in
// as ":/i18n/vpdiag_<lang>.qm") and Qt's own, installed for one language.
// Qt Core only, so that vpdiag-cli reads and writes in the language the
// window does without loading Qt Widgets.
#pragma once

#include <QString>
#include <QTranslator>
#include <optional>
#include <string>

#include "dialogue/error_text.h"
#include "faults/catalogue.h"
#include "i18n/texts.h"

namespace vpdiag {

// The choice stored in the settings (kLanguageKey; an unknown or missing
// value: as specified).
UiLanguage StoredLanguage();

// The translator of ErrorBoxText (dialogue/error_text.h) in the installed
// language, for the window's error box and vpdiag-cli alike: the port's fixed
// texts and the form of a failing step. Any other text, and every text while
// no translator is installed, comes back as it is. Safe on any thread.
TranslateText ErrorTranslator();

// The application's translators for one language; taken out again when this
// object goes or another language is installed.
class Translators {
  public:
    Translators() = default;
    ~Translators();
    Translators(const Translators&) = delete;
    Translators& operator=(const Translators&) = delete;

    // Replaces the installed translators with those of `lang`. As specified
    // installs none: every text is then its source, byte for byte, and so are
    // Qt's own ("OK", "Yes", "No").
    void Install(UiLanguage lang);
    void Remove();
    // Whether our own texts for the language were found and installed.
    bool OwnInstalled() const { return ownInstalled_; }

  private:
    QTranslator own_;  // ours, from the resources
    QTranslator qt_;   // Qt's own dialogue buttons ("Yes", "No"), where installed
    bool ownInstalled_ = false;
    bool qtInstalled_ = false;
};

}  // namespace vpdiag
