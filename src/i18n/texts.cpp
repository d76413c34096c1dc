/*
 * Looks up display texts by exact context and source, and puts error texts together in the chosen
 * language. A lookup picks one of two tables held for the life of the program, and a miss falls
 * back to the source text. Error texts take a longer path: split into step and number, each part
 * looked up, then joined again by filling place markers.
 */
#include "i18n/texts.h"

#include <map>
#include <utility>

#include "i18n/ts_table.h"

namespace vpdiag {

namespace {

using Table = std::map<std::pair<std::string_view, std::string_view>, std::string_view>;

// Keys and values are views into the rows' strings, not copies, so the rows must outlive the
// table.
Table MakeTable(const i18n::TsEntry* rows, std::size_t count) {
    Table t;
    // emplace keeps the first row when a context and source pair occurs twice.
    for (std::size_t i = 0; i < count; ++i)
        t.emplace(std::pair{rows[i].context, rows[i].source}, rows[i].translation);
    return t;
}

const Table* TableOf(UiLanguage lang) {
    // Both tables are built once, on the first call for whichever language, and C++ makes that
    // safe between threads.
    static const Table english = MakeTable(i18n::generated::kTs_en, i18n::generated::kTs_enCount);
    static const Table russian = MakeTable(i18n::generated::kTs_ru, i18n::generated::kTs_ruCount);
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

std::optional<UiLanguage> LanguageFromCode(std::string_view code) {
    // Comparing with LanguageCode keeps the two directions in step; the match is case-sensitive,
    // so "EN" gives nullopt.
    for (UiLanguage lang : {UiLanguage::kAsSpecified, UiLanguage::kEnglish, UiLanguage::kRussian})
        if (code == LanguageCode(lang)) return lang;
    return std::nullopt;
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

UiLanguage UiLanguageFor(CatalogueLanguage lang) {
    switch (lang) {
        case CatalogueLanguage::kEnglish:
            return UiLanguage::kEnglish;
        case CatalogueLanguage::kRussian:
            return UiLanguage::kRussian;
        case CatalogueLanguage::kAsSpecified:
            break;
    }
    return UiLanguage::kAsSpecified;
}

std::string TrIn(UiLanguage lang, std::string_view context, std::string_view source) {
    if (const Table* t = TableOf(lang)) {
        if (auto it = t->find({context, source}); it != t->end()) return std::string(it->second);
    }
    return std::string(source);
}

TranslateText ErrorTranslatorFor(UiLanguage lang) {
    if (lang == UiLanguage::kAsSpecified) return {};
    // The language is captured by value, so the translator stays valid after this call returns.
    return [lang](const std::string& source) { return TrIn(lang, "vpdiag", source); };
}

std::string TranslatedErrorText(UiLanguage lang, std::string_view what) {
    return TranslatedErrorText(
        [lang](std::string_view context, std::string_view source) {
            return TrIn(lang, context, source);
        },
        what);
}

std::string TranslatedErrorText(const TextLookup& tr, std::string_view what) {
    static constexpr std::string_view kCode = " (win error code: ";
    const std::size_t at = what.rfind(kCode);
    if (at == std::string_view::npos || what.empty() || what.back() != ')')
        return tr("vpdiag", what);
    const std::string_view step = what.substr(0, at);
    // The marker ends in a space, so the closing bracket lies beyond it and the length cannot go
    // below zero. For "ReadFile function failed (win error code: 5)", at is 24 and the length is
    // 44 - 24 - 18 - 1 = 1, giving "5".
    const std::string_view code =
        what.substr(at + kCode.size(), what.size() - at - kCode.size() - 1);
    const bool number =
        !code.empty() && code.find_first_not_of("-0123456789") == std::string_view::npos;
    if (!number) return tr("vpdiag", what);
    // The step must go in first: it takes %1, which leaves %2 as the lowest marker for the number.
    return ArgText(ArgText(tr("vpdiag", kSerialErrorFormat), tr("vpdiag", step)), code);
}

std::string ArgText(std::string text, std::string_view value) {
    for (char n = '1'; n <= '9'; ++n) {
        const char marker[] = {'%', n, '\0'};
        const std::size_t at = text.find(marker);
        if (at == std::string::npos) continue;
        text.replace(at, 2, value);
        return text;
    }
    // With no marker left the value is dropped and the text comes back unchanged.
    return text;
}

}  // namespace vpdiag
