// Stores a command's reading in the history of readings (--record). Apart
// from the runner: the history's records and the dialogue's have names in
// common, and neither includes the other.
#pragma once

#include <string>

#include "cli/cli_output.h"

namespace vpdiag::cli {

// Opens the history by the user's settings and writes what the command
// completed: the identification, each fault answer, the clear. Empty on
// success (or when only queued for the server: `notice` says so); otherwise
// the message for the user.
std::string RecordInHistory(const Result& result, const std::string& toolVersion,
                            std::string* notice);

}  // namespace vpdiag::cli
