// What a build with Qt adds to the command line's core: the translations,
// the report files (PDF, text, JSON) and the history of readings. Each is a
// plain function here, so that the core knows no toolkit; an empty one is
// what this build lacks (cli_qt_extras.cpp, or cli_no_extras.cpp).
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "cli/cli_options.h"
#include "cli/cli_output.h"
#include "reading/report.h"

namespace vpdiag::cli {

struct Extras {
    // `source` of the translation context `context` in the chosen language
    // (UTF-8). Empty: every text is its source.
    std::function<std::string(const char* context, const char* source)> translate;
    // An error's text (an exception's what()) in the chosen language.
    std::function<std::string(const std::string& what)> translateError;
    // The report's texts in the chosen language (the captions, "Errors not
    // found"). Empty: ReportTexts' defaults.
    std::function<ReportTexts()> reportTexts;
    // Writes the report, the format by the extension. Empty on success,
    // else the message for the user. Empty function: no report files.
    std::function<std::string(const Reading& reading, const std::string& path)> saveReport;
    // Records the command's reading in the history (run on a thread of its
    // own: it may wait on a server). Empty on success (or queued: `notice`
    // says so), else the message. Empty function: no history.
    std::function<std::string(const Result& result, const std::string& toolVersion,
                              std::string* notice)>
        record;
};

// What the build's extras need while the command runs (the Qt application
// object, the installed translators); destroyed after the command.
class ExtrasHost {
  public:
    virtual ~ExtrasHost() = default;
    Extras extras;
};

// Sets up the extras for a command; settles `options.language` (without
// --lang: the window's choice, where the build can read it).
std::unique_ptr<ExtrasHost> LoadExtras(int& argc, char** argv, Options& options);

// What this build lacks, as --help says it (one line each; empty when
// nothing is lacking).
std::string LackingExtras();

}  // namespace vpdiag::cli
