// The translation hook of the texts as the sources have them.
#pragma once

#include <string>
#include <string_view>

namespace vpdiag::presentation {

inline std::string AsSpecified(std::string_view, std::string_view source) {
    return std::string(source);
}

}  // namespace vpdiag::presentation
