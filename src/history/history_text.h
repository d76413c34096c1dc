// The history's messages: English source texts marked for lupdate (context
// vpdiag::History, read as QT_TRANSLATE_NOOP), given in the user's language
// by the translator the front end hands over (HistoryConfig::translate).
// Private to src/history.
#pragma once

#include <initializer_list>
#include <string>

#include "history/history_store.h"

// The source text itself; lupdate collects it under `context`.
#ifndef VPDIAG_TRANSLATE_NOOP
#define VPDIAG_TRANSLATE_NOOP(context, text) text
#endif

namespace vpdiag {

inline constexpr char kHistoryContext[] = "vpdiag::History";

// `source` in the user's language: through `translate`, or as it stands.
inline std::string TranslateHistory(const HistoryTranslate& translate, const char* source) {
    return translate ? translate(kHistoryContext, source) : std::string(source);
}

// `text` with %1 ... %9 replaced by the values, in one pass (a value that
// holds "%2" stays as it is), as QString::arg with several values does.
inline std::string Format(const std::string& text, std::initializer_list<std::string> values) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 1 < text.size() && text[i + 1] >= '1' && text[i + 1] <= '9' &&
            static_cast<std::size_t>(text[i + 1] - '1') < values.size()) {
            out += *(values.begin() + (text[i + 1] - '1'));
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

}  // namespace vpdiag
