// The status line's words for the link's status: where the link stands, the
// likely cause of a failure with its remedy, the port and the scheduling.
#pragma once

#include <QString>

#include "session/link_status.h"

namespace vpdiag {

// `portDescription`: the adapter's description from the device list, if any.
QString StatusText(const LinkStatus& status, const QString& portDescription);
// The cause and remedy alone; empty without a problem.
QString ProblemText(const LinkStatus& status);

}  // namespace vpdiag
