// The command line of vpdiag-cli: what the user asked for, parsed without
// touching the port, so that a usage error costs nothing on the line.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "faults/catalogue.h"

namespace vpdiag::cli {

// The exit codes, as the README documents them.
enum ExitCode : int {
    kExitNoFaults = 0,       // done, no faults stored
    kExitFaultsStored = 1,   // done, faults stored
    kExitNoAnswer = 2,       // no answer from the unit within the time-out
    kExitPortError = 3,      // the port could not be opened or used
    kExitUsage = 4,          // usage error (also: a named output file cannot be written)
    kExitInterrupted = 130,  // Ctrl-C
};

enum class Command {
    kIdentify,
    kFaults,
    kClear,
    kMonitor,
    kCheckAdapter,
    kListPorts,
    kVersion,
    kHelp
};

struct Options {
    Command command = Command::kIdentify;
    std::optional<std::string> port;  // none: the first line of port.ini
    bool json = false;
    std::string traceFile;
    std::string reportFile;
    int timeoutSeconds = 20;
    bool record = false;
    bool yes = false;
    CatalogueLanguage language = CatalogueLanguage::kAsSpecified;
    bool languageGiven = false;  // --lang was given; else the window's setting holds
};

// "as-specified", "en" or "ru" (as --lang and the window's setting name them).
std::optional<CatalogueLanguage> LanguageNamed(const std::string& name);

struct Parsed {
    std::optional<Options> options;
    std::string error;  // set when options is empty: what is wrong, for a person
};

// `args` without the program name.
Parsed ParseArguments(const std::vector<std::string>& args);

// The synopsis printed by --help and after a usage error.
std::string UsageText();

}  // namespace vpdiag::cli
