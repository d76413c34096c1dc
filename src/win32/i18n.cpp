#include "win32/i18n.h"

#include <atomic>
#include <map>
#include <utility>

namespace vpdiag::win32 {

namespace generated {
extern const TsEntry kTs_en[];
extern const std::size_t kTs_enCount;
extern const TsEntry kTs_ru[];
extern const std::size_t kTs_ruCount;
}  // namespace generated

namespace {

std::atomic<UiLanguage> current{UiLanguage::kAsSpecified};

using Table = std::map<std::pair<std::string_view, std::string_view>, std::string_view>;

Table MakeTable(const TsEntry* rows, std::size_t count) {
    Table t;
    for (std::size_t i = 0; i < count; ++i)
        t.emplace(std::pair{rows[i].context, rows[i].source}, rows[i].translation);
    return t;
}

const Table* TableOf(UiLanguage lang) {
    static const Table english = MakeTable(generated::kTs_en, generated::kTs_enCount);
    static const Table russian = MakeTable(generated::kTs_ru, generated::kTs_ruCount);
    switch (lang) {
        case UiLanguage::kEnglish:
            return &english;
        case UiLanguage::kRussian:
            return &russian;
        case UiLanguage::kAsSpecified:
            break;
    }
    return nullptr;
}

}  // namespace

void SetLanguage(UiLanguage lang) { current = lang; }
UiLanguage CurrentLanguage() { return current; }

std::string TrIn(UiLanguage lang, std::string_view context, std::string_view source) {
    if (const Table* t = TableOf(lang)) {
        if (auto it = t->find({context, source}); it != t->end()) return std::string(it->second);
    }
    return std::string(source);
}

std::string Tr(std::string_view context, std::string_view source) {
    return TrIn(current, context, source);
}

std::string TranslatedError(std::string_view what) {
    // "<step> (win error code: <n>)": the step is translated, the number kept.
    static constexpr std::string_view kCode = " (win error code: ";
    const std::size_t at = what.rfind(kCode);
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

const char* LanguageCode(UiLanguage lang) {
    switch (lang) {
        case UiLanguage::kEnglish:
            return "en";
        case UiLanguage::kRussian:
            return "ru";
        case UiLanguage::kAsSpecified:
            break;
    }
    return "as-specified";
}

UiLanguage LanguageFromCode(std::string_view code) {
    for (UiLanguage lang : {UiLanguage::kEnglish, UiLanguage::kRussian})
        if (code == LanguageCode(lang)) return lang;
    return UiLanguage::kAsSpecified;
}

CatalogueLanguage CatalogueFor(UiLanguage lang) {
    switch (lang) {
        case UiLanguage::kEnglish:
            return CatalogueLanguage::kEnglish;
        case UiLanguage::kRussian:
            return CatalogueLanguage::kRussian;
        case UiLanguage::kAsSpecified:
            break;
    }
    return CatalogueLanguage::kAsSpecified;
}

}  // namespace vpdiag::win32
