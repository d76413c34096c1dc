// What the command line's core gets from the layers beside it: the
// translations (i18n/*.ts as a table), the user's settings (the window's
// language, the workshop's header), the report files and the history of
// readings (cli_extras.cpp). Each is a plain function here, so that the core
// stays small and its tests need none of them; an empty one is what a build
// lacks.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cli/cli_options.h"
#include "cli/cli_output.h"
#include "dialogue/error_text.h"
#include "history/history_event.h"
#include "reading/report.h"

namespace vpdiag::cli {

struct Extras {
    // `source` of the translation context `context` in the chosen language
    // (UTF-8). Empty: every text is its source.
    std::function<std::string(const char* context, const char* source)> translate;
    // The fixed texts of the port's errors in the chosen language, for
    // ErrorBoxText. Empty: as they stand.
    TranslateText errorTranslator;
    // The report's texts in the chosen language (the captions, "Errors not
    // found"). Empty: ReportTexts' defaults.
    std::function<ReportTexts()> reportTexts;
    // Writes the report, the format by the extension. Empty on success,
    // else the message for the user. Empty function: no report files.
    std::function<std::string(const Reading& reading, const std::string& path)> saveReport;
    // The report formats saveReport writes, by extension (lower case, no
    // dot); a format the tool knows but this list lacks is refused before
    // the dialogue begins.
    std::vector<std::string> reportExtensions = {"pdf", "txt", "json"};
    // Writes the command's history events in one transaction (run on a
    // thread of its own: it may wait on a server). Empty on success (or
    // queued: `notice` says so), else the message. Empty function: no
    // history.
    std::function<std::string(std::vector<HistoryEvent> events, std::string* notice)> record;
};

// What the extras need while the command runs (the report writer's own);
// destroyed after the command.
class ExtrasHost {
  public:
    virtual ~ExtrasHost() = default;
    Extras extras;
};

// Sets up the extras for a command; settles `options.language` (without
// --lang: the window's choice, from the settings file).
std::unique_ptr<ExtrasHost> LoadExtras(int& argc, char** argv, Options& options);

// What --help says after the usage: where the settings and the history are,
// and what this build lacks (the report formats, a history server).
std::string ExtrasHelp();

}  // namespace vpdiag::cli
