/*
 * Glues a failure text and the system's wording into one sentence, restoring the full stop
 * SystemErrorText strips.
 */
#include "port/error_codes.h"

namespace vpdiag {

std::string WithSystemText(std::string shown, int code) {
    const std::string words = SystemErrorText(code);
    if (words.empty()) return shown;
    return shown + " \u2014 " + words + '.';
}

}  // namespace vpdiag
