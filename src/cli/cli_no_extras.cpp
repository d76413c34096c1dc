// The command line built without Qt: the plain-text report (the report's
// own document, rendered as text), no PDF or JSON report, no history, the
// texts as they stand (the fault catalogue still follows --lang).
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "cli/cli_extras.h"
#include "reading/report.h"

namespace vpdiag::cli {

namespace {

// A UTF-8 file name as the system's own: on Windows a wide one, so that a
// name outside the ANSI code page opens the file it names.
std::filesystem::path FilePath(const std::string& utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

// Written whole or not at all: a file beside the target, renamed over it
// once complete, so that an older report of that name stays as it was on a
// failure.
std::string SaveTextReport(const Reading& reading, const std::string& path) {
    const std::string text = RenderText(BuildReport(reading));
    const std::filesystem::path target = FilePath(path);
    const std::filesystem::path temp = FilePath(path + ".part");
    const auto cannotSave = [&path](const std::string& why) {
        return "Cannot save the report to \"" + path + "\": " + why;
    };
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out) return cannotSave(std::strerror(errno));
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        out.flush();
        if (!out) {
            const std::string why = std::strerror(errno);
            out.close();
            std::error_code ignored;
            std::filesystem::remove(temp, ignored);
            return cannotSave(why);
        }
    }
    std::error_code ec;
    std::filesystem::rename(temp, target, ec);
    if (ec) {
        std::error_code ignored;
        std::filesystem::remove(temp, ignored);
        return cannotSave(ec.message());
    }
    return {};
}

}  // namespace

std::unique_ptr<ExtrasHost> LoadExtras(int&, char**, Options&) {
    auto host = std::make_unique<ExtrasHost>();
    host->extras.reportExtensions = {"txt"};
    host->extras.saveReport = SaveTextReport;
    return host;
}

std::string LackingExtras() {
    return "This vpdiag-cli was built without Qt: it writes reports as plain text only\n"
           "(--report FILE.txt, no PDF or JSON), keeps no history (--record) and has no\n"
           "translations of its texts (--lang still chooses the language of the fault\n"
           "descriptions).\n";
}

}  // namespace vpdiag::cli
