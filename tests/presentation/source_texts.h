// The translation hook that gives every text as its source has it.
#pragma once

#include <string>
#include <string_view>

namespace vpdiag::presentation {

inline std::string AsSpecified(std::string_view, std::string_view source) {
    return std::string(source);
}

}  // namespace vpdiag::presentation
