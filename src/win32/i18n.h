// The window's language: "As specified", English or Russian, from the
// tool's Qt-free translations (i18n/texts.h). The window's Tr() speaks the
// language last set.
#pragma once

#include <string>
#include <string_view>

#include "i18n/texts.h"

namespace vpdiag::win32 {

using vpdiag::CatalogueFor;
using vpdiag::LanguageCode;
using vpdiag::TrIn;
using vpdiag::UiLanguage;

// The language every Tr() speaks from now on. UI thread.
void SetLanguage(UiLanguage lang);
UiLanguage CurrentLanguage();

// `source` in the current language. UTF-8.
std::string Tr(std::string_view context, std::string_view source);

// An error's text in the current language: the port's fixed texts and
// "<step> (win error code: <n>)" with the step translated and the number
// kept; any other text as it is.
std::string TranslatedError(std::string_view what);

// The setting's value for a language; an unknown value is as specified.
UiLanguage LanguageFromSetting(std::string_view code);

}  // namespace vpdiag::win32
