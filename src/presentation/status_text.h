// The status line's words for the link's status: where the link stands, the
// likely cause of a failure with its remedy, the port and the scheduling.
// The same words for both windows and, where it wants them, the command line.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "i18n/texts.h"
#include "session/link_status.h"

namespace vpdiag::presentation {

// A text's translation under its context, in the language shown (UTF-8).
using Translate = TextLookup;

struct StatusLine {
    // The line itself: where the link stands, a failure's cause in a few
    // words, the port and the scheduling. A window shows what fits.
    std::string line;
    // Everything, the remedies whole: the line's tool tip and what a screen
    // reader reads.
    std::string full;
    bool operator==(const StatusLine&) const = default;
};

struct StatusFacts {
    LinkStatus status;
    // The adapter's description from the device list, if any.
    std::string portDescription;
    // The fault codes the unit holds that the window has no button for.
    std::vector<std::uint8_t> withoutButton;
    // Windows: the latency timer of the FTDI adapter behind the port, in ms.
    std::optional<int> latencyTimerMs;
};

// Above this, an FTDI adapter's latency timer is named from the start.
inline constexpr int kLatencyTimerNamedMs = 2;

// `takenByBrltty`: a USB adapter that went away seconds after it appeared,
// with brltty installed (which takes such adapters for braille displays);
// empty: none.
StatusLine StatusText(const StatusFacts& facts, const Translate& tr,
                      const std::string& takenByBrltty = {});

// Whether the status line names late echoes: kLateEchoesNamed of the last
// 50 echoes came later than 5 ms.
inline constexpr int kLateEchoesNamed = 3;
bool LateEchoesNamed(const LinkStatus& status);

// The cause and remedy alone; empty without a problem.
std::string ProblemText(const LinkStatus& status, const Translate& tr);
// The words for codes held without a button; empty when there are none.
std::string WithoutButtonText(const std::vector<std::uint8_t>& codes, const Translate& tr);

}  // namespace vpdiag::presentation
