// The report's texts in the user's language, without a toolkit: every text
// of ReportTexts looked up under the context "vpdiag::Report" by its English
// source text, through whatever translation the caller has (the Qt window's
// translators, the table built from i18n/*.ts).
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "reading/report.h"

// Marks a text for lupdate (read as QT_TRANSLATE_NOOP) where no Qt is: the
// source text itself, looked up under `context` at run time.
#ifndef VPDIAG_TRANSLATE_NOOP
#define VPDIAG_TRANSLATE_NOOP(context, text) text
#endif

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

}  // namespace vpdiag
