// The window's languages: "As specified" (every text as the tool has always
// shown it), English and Russian. The translations come from i18n/*.ts, the
// Qt front end's files, converted into a table at build time
// (scripts/ts-to-cpp.py): the texts are looked up by the same context and
// source text as there.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "faults/catalogue.h"

namespace vpdiag::win32 {

enum class UiLanguage { kAsSpecified, kEnglish, kRussian };

struct TsEntry {
    const char* context;
    const char* source;
    const char* translation;
};

// The language every Tr() speaks from now on. UI thread.
void SetLanguage(UiLanguage lang);
UiLanguage CurrentLanguage();

// `source` in the current language: its translation in `context`, or the
// source itself as specified or where the files hold none. UTF-8.
std::string Tr(std::string_view context, std::string_view source);
// The same in a given language.
std::string TrIn(UiLanguage lang, std::string_view context, std::string_view source);

// An error's text in the current language: the port's fixed texts and
// "<step> (win error code: <n>)" with the step translated and the number
// kept; any other text as it is.
std::string TranslatedError(std::string_view what);

// The setting's value for a language ("as-specified", "en", "ru") and back;
// an unknown value is as specified.
const char* LanguageCode(UiLanguage lang);
UiLanguage LanguageFromCode(std::string_view code);
CatalogueLanguage CatalogueFor(UiLanguage lang);

}  // namespace vpdiag::win32
