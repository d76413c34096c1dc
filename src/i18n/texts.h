// The tool's texts in the user's language, without a toolkit: the
// translations of i18n/*.ts (the files Qt Linguist edits) compiled into a
// table at build time (scripts/ts-to-cpp.py), looked up by the same context
// and source text as Qt's translators look them up. Every front end and the
// presentation share it; the Qt window also installs Qt's own translators for
// Qt's own texts ("OK", "Yes").
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "dialogue/error_text.h"
#include "faults/catalogue.h"

// Marks a text for lupdate (read as QT_TRANSLATE_NOOP) where no Qt is: the
// source text itself; TrIn finds its translation under `context`.
#ifndef VPDIAG_TRANSLATE_NOOP
#define VPDIAG_TRANSLATE_NOOP(context, text) text
#endif

namespace vpdiag {

// "As specified" shows every text as the tool has always shown it (the
// sources, English captions and Russian menus); English and Russian translate.
enum class UiLanguage { kAsSpecified, kEnglish, kRussian };

// The setting that keeps the choice, and its values: "as-specified", "en", "ru".
inline constexpr char kLanguageKey[] = "ui/language";
const char* LanguageCode(UiLanguage lang);
// nullopt for an unknown value.
std::optional<UiLanguage> LanguageFromCode(std::string_view code);

// The fault catalogue that goes with a language, and the language of a catalogue.
CatalogueLanguage CatalogueFor(UiLanguage lang);
UiLanguage UiLanguageFor(CatalogueLanguage lang);

// `source` in `lang`: its translation under `context`, or the source itself
// as specified or where the files hold no finished translation. UTF-8.
std::string TrIn(UiLanguage lang, std::string_view context, std::string_view source);

// The translator of ErrorBoxText in `lang`: the port's fixed texts, the port
// file's and the form of a failing step (context "vpdiag"); any other text
// comes back as it is.
TranslateText ErrorTranslatorFor(UiLanguage lang);

// An error known only by its text, in `lang`: a failing step of the port
// ("<step> (win error code: <n>)") with the step and the form translated and
// the number kept, the port file's fixed texts, and any other text as it is.
std::string TranslatedErrorText(UiLanguage lang, std::string_view what);
// The same through any lookup of a text under its context.
using TextLookup = std::function<std::string(std::string_view context, std::string_view source)>;
std::string TranslatedErrorText(const TextLookup& tr, std::string_view what);

// `text` with its lowest-numbered place marker ("%1" ... "%9") replaced by
// `value`, as Qt's QString::arg does, so a translation may move it.
std::string ArgText(std::string text, std::string_view value);

}  // namespace vpdiag
