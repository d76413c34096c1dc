// The command line's own texts: marked for lupdate (read as
// QT_TRANSLATE_NOOP), translated through the extras where a build has them.
#pragma once

#include <string>

// The source text itself; lupdate collects it under `context`.
#define VPDIAG_TRANSLATE_NOOP(context, text) text

namespace vpdiag::cli {

// `text` with its lowest-numbered place marker ("%1" ... "%9") replaced by
// `value`, as QString::arg does.
inline std::string Arg(std::string text, const std::string& value) {
    for (char n = '1'; n <= '9'; ++n) {
        const std::string marker = std::string("%") + n;
        const std::size_t at = text.find(marker);
        if (at == std::string::npos) continue;
        text.replace(at, marker.size(), value);
        return text;
    }
    return text;
}

}  // namespace vpdiag::cli
