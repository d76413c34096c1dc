// The status line's words for the link's status: where the link stands, the
// likely cause of a failure with its remedy, the port and the scheduling.
#pragma once

#include <QString>
#include <cstdint>
#include <vector>

#include "session/link_status.h"

namespace vpdiag {

// `portDescription`: the adapter's description from the device list, if any;
// `withoutButton`: the fault codes the unit holds that the window has no
// button for (CodesWithoutButton of the reading).
QString StatusText(const LinkStatus& status, const QString& portDescription,
                   const std::vector<std::uint8_t>& withoutButton = {});
// The words for codes held without a button; empty when there are none.
QString WithoutButtonText(const std::vector<std::uint8_t>& codes);
// The cause and remedy alone; empty without a problem.
QString ProblemText(const LinkStatus& status);

}  // namespace vpdiag
