// The four texts of the unit's identification, named by what they hold, in
// the order the unit sends them: its blocks with the counters 0, 2, 4 and 6.
// Standard C++ only: the dialogue raises them, the reading keeps them.
#pragma once

#include <cstddef>

namespace vpdiag {

enum class IdentNumber {
    kOriginal,  // block counter 0
    kSerial,    // block counter 2
    kId,        // block counter 4
    kBosch,     // block counter 6
};

inline constexpr std::size_t kIdentNumbers = 4;

}  // namespace vpdiag
