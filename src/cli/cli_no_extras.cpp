// The command line built without Qt: no report files, no history, the texts
// as they stand (the fault catalogue still follows --lang).
#include "cli/cli_extras.h"

namespace vpdiag::cli {

std::unique_ptr<ExtrasHost> LoadExtras(int&, char**, Options&) {
    return std::make_unique<ExtrasHost>();
}

std::string LackingExtras() {
    return "This vpdiag-cli was built without Qt: it writes no report files (--report),\n"
           "keeps no history (--record) and has no translations of its texts (--lang\n"
           "still chooses the language of the fault descriptions).\n";
}

}  // namespace vpdiag::cli
