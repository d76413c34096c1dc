#include "dialogue/error_text.h"

#include "port/error_codes.h"
#include "port/errors.h"

namespace vpdiag {

namespace {

std::string Translated(const std::string& text, const TranslateText& translate) {
    return translate ? translate(text) : text;
}

// Each placeholder once, in one pass: a step's own text never holds one that
// a later replacement would fill.
std::string Fill(const std::string& format, const std::string& one, const std::string& two) {
    std::string out;
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] == '%' && i + 1 < format.size() &&
            (format[i + 1] == '1' || format[i + 1] == '2')) {
            out += format[i + 1] == '1' ? one : two;
            ++i;
        } else {
            out += format[i];
        }
    }
    return out;
}

std::string WithFullStop(std::string text) {
    // Compared as an unsigned byte: the last byte of a Cyrillic letter in
    // UTF-8 is above 0x7F and so sorts after '.' as well.
    if (!text.empty() && static_cast<unsigned char>(text.back()) > '.') text += '.';
    return text;
}

}  // namespace

std::string ErrorBoxText(const std::exception& error, const TranslateText& translate) {
    if (const auto* serial = dynamic_cast<const SerialError*>(&error)) {
        // The step's text first, as it always read; the system's own words
        // for the number after it, where it has any (Windows).
        return WithSystemText(WithFullStop(Fill(Translated(kSerialErrorFormat, translate),
                                                Translated(serial->step(), translate),
                                                std::to_string(serial->code()))),
                              serial->code());
    }
    return ErrorBoxText(std::string(error.what()), translate);
}

std::string ErrorBoxText(const std::string& what, const TranslateText& translate) {
    return WithFullStop(Translated(what, translate));
}

}  // namespace vpdiag
