// The command line built without Qt: the report files (PDF, text, JSON: the
// report needs no toolkit), no history, the texts as they stand (the fault
// catalogue still follows --lang).
#include "cli/cli_extras.h"
#include "reading/report_files.h"

namespace vpdiag::cli {

std::unique_ptr<ExtrasHost> LoadExtras(int&, char**, Options&) {
    auto host = std::make_unique<ExtrasHost>();
    host->extras.saveReport = [](const Reading& reading, const std::string& path) {
        return SaveReport(reading, path);
    };
    return host;
}

std::string LackingExtras() {
    return "This vpdiag-cli was built without Qt: it keeps no history (--record) and has\n"
           "no translations of its texts (--lang still chooses the language of the fault\n"
           "descriptions).\n";
}

}  // namespace vpdiag::cli
