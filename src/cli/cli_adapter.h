// vpdiag-cli check-adapter: the adapter check (session/adapter_check.h) in a
// mechanic's words, or as JSON.
#pragma once

#include <functional>
#include <string>

#include "cli/cli_options.h"
#include "port/transport.h"
#include "session/adapter_check.h"

namespace vpdiag::cli {

using TranslateFn = std::function<std::string(const char* context, const char* source)>;

// The report of a check: the findings line by line, then the verdict and its
// remedy.
std::string AdapterCheckText(const AdapterCheck& check, const TranslateFn& tr);
std::string AdapterCheckJson(const AdapterCheck& check, const TranslateFn& tr);
// The exit code: 0 a working adapter (a slow one too: a warning), 2 no
// echo, 1 an echo that differs, 3 a port that did not open.
int AdapterCheckExitCode(const AdapterCheck& check);

// The command: checks the port named by --port (or port.ini), prints the
// report on standard output; the exit code as above.
int RunCheckAdapter(const Options& options, const TransportFactory& factory, const TranslateFn& tr);

}  // namespace vpdiag::cli
