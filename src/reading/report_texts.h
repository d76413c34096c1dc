// The report's texts in the user's language, without a toolkit: every text
// of ReportTexts looked up under the context "vpdiag::Report" by its English
// source text, in the table built from i18n/*.ts or through whatever
// translation the caller has (the Qt window's translators).
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "i18n/texts.h"  // VPDIAG_TRANSLATE_NOOP, UiLanguage
#include "reading/report.h"

namespace vpdiag {

// `source` of the translation context `context` in the caller's language
// (UTF-8); the source itself where there is no translation.
using ReportTranslate =
    std::function<std::string(std::string_view context, std::string_view source)>;

// The translation context of the report's texts.
inline constexpr char kReportContext[] = "vpdiag::Report";

// Every text of ReportTexts through `translate`. An empty function, or one
// that gives every source back (no translation installed, the window's "As
// specified"), gives ReportTexts' defaults byte for byte.
ReportTexts TranslatedReportTexts(const ReportTranslate& translate);

// The same in `lang`, from the table built from i18n/*.ts (TrIn): what a
// front end without Qt's translators gives its reports. As specified gives
// ReportTexts' defaults.
ReportTexts TranslatedReportTexts(UiLanguage lang);

}  // namespace vpdiag
