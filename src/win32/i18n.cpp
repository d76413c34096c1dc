/*
 * Keeps one process-wide language and looks texts up in it. TranslatedError splits a message with
 * an error code, translates the step and the pattern around it separately, and joins them again.
 */
#include "win32/i18n.h"

#include <atomic>

namespace vpdiag::win32 {

namespace {

std::atomic<UiLanguage> current{UiLanguage::kAsSpecified};

}  // namespace

void SetLanguage(UiLanguage lang) { current = lang; }
UiLanguage CurrentLanguage() { return current; }

std::string Tr(std::string_view context, std::string_view source) {
    return TrIn(current, context, source);
}

std::string TranslatedError(std::string_view what) {
    // "<step> (win error code: <n>)": the step is translated, the number kept.
    static constexpr std::string_view kCode = " (win error code: ";
    const std::size_t at = what.rfind(kCode);
    // Text without the marker, the empty string included, returns before back() is evaluated.
    // "Open (win error code: 5)" gives the step "Open" and the code "5".
    if (at == std::string_view::npos || what.back() != ')') return Tr("vpdiag", what);
    const std::string_view step = what.substr(0, at);
    const std::string_view code =
        what.substr(at + kCode.size(), what.size() - at - kCode.size() - 1);
    const bool number =
        !code.empty() && code.find_first_not_of("-0123456789") == std::string_view::npos;
    if (!number) return Tr("vpdiag", what);
    const std::string format = Tr("vpdiag", "%1 (win error code: %2)");
    const std::string stepText = Tr("vpdiag", step);
    std::string out;
    // One pass over the pattern lets a translation put %1 and %2 in either order, and a "%2"
    // inside the step text is not replaced again.
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] == '%' && i + 1 < format.size() &&
            (format[i + 1] == '1' || format[i + 1] == '2')) {
            out += format[i + 1] == '1' ? stepText : std::string(code);
            ++i;
        } else {
            out += format[i];
        }
    }
    return out;
}

UiLanguage LanguageFromSetting(std::string_view code) {
    return LanguageFromCode(code).value_or(UiLanguage::kAsSpecified);
}

}  // namespace vpdiag::win32
