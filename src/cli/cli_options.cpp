/*
 * Turns the argument list into either a filled Options or one message for the user. A single pass
 * splits off values, sets the options and notes the command; rules that depend on several
 * arguments are checked after it, so the order of options and command does not matter. The
 * exceptions are --version and --help, which end the parse where they stand.
 */
#include "cli/cli_options.h"

#include <cctype>
#include <charconv>

namespace vpdiag::cli {

// The match is exact and case-sensitive: "EN" gives nullopt, which ParseArguments turns into a
// usage error.
std::optional<CatalogueLanguage> LanguageNamed(const std::string& name) {
    if (name == "as-specified") return CatalogueLanguage::kAsSpecified;
    if (name == "en") return CatalogueLanguage::kEnglish;
    if (name == "ru") return CatalogueLanguage::kRussian;
    return std::nullopt;
}

namespace {

std::optional<Command> CommandNamed(const std::string& name) {
    if (name == "identify") return Command::kIdentify;
    if (name == "faults") return Command::kFaults;
    if (name == "clear") return Command::kClear;
    if (name == "monitor") return Command::kMonitor;
    if (name == "check-adapter") return Command::kCheckAdapter;
    return std::nullopt;
}

// Leaves the options empty, which is how a caller tells a failure from a parsed line.
Parsed Fail(std::string message) { return Parsed{std::nullopt, std::move(message)}; }

}  // namespace

Parsed ParseArguments(const std::vector<std::string>& args) {
    Options o;
    std::optional<Command> command;
    bool listPorts = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string arg = args[i];
        std::optional<std::string> inlineValue;
        if (arg.rfind("--", 0) == 0) {
            // The split is at the first '=', so "--trace=a=b" names the file "a=b". Arguments
            // without the leading "--" are not split.
            if (const auto eq = arg.find('='); eq != std::string::npos) {
                inlineValue = arg.substr(eq + 1);
                arg.resize(eq);
            }
        }
        const bool takesValue = arg == "--port" || arg == "--trace" || arg == "--report" ||
                                arg == "--timeout" || arg == "--lang";
        std::string value;
        if (takesValue) {
            if (inlineValue) {
                value = *inlineValue;
            } else if (i + 1 < args.size()) {
                // The next argument is taken whatever it looks like, and the index moves past it:
                // "--port --json" asks for a port named "--json".
                value = args[++i];
            } else {
                return Fail("option " + arg + " needs a value");
            }
            // Catches "--port=" as well as an empty argument of its own. An empty trace or report
            // name would otherwise look like an option that was not given.
            if (value.empty()) return Fail("option " + arg + " needs a value");
        } else if (inlineValue) {
            return Fail("option " + arg + " takes no value");
        }

        if (arg == "--port") {
            o.port = value;
        } else if (arg == "--trace") {
            o.traceFile = value;
        } else if (arg == "--report") {
            o.reportFile = value;
        } else if (arg == "--timeout") {
            int seconds = 0;
            const auto [end, ec] =
                std::from_chars(value.data(), value.data() + value.size(), seconds);
            // The whole value must be a number: "20s" stops before its end, "99999999999"
            // overflows an int and sets ec, and "0" fails the range.
            if (ec != std::errc() || end != value.data() + value.size() || seconds < 1 ||
                seconds > 86400)
                return Fail("--timeout wants whole seconds from 1 to 86400, not \"" + value + "\"");
            o.timeoutSeconds = seconds;
        } else if (arg == "--lang") {
            const auto lang = LanguageNamed(value);
            if (!lang) return Fail("--lang wants as-specified, en or ru, not \"" + value + "\"");
            o.language = *lang;
            // Needed beside the language itself, since an explicit as-specified equals the default
            // and must still win over the window's setting.
            o.languageGiven = true;
        } else if (arg == "--json") {
            o.json = true;
        } else if (arg == "--record") {
            o.record = true;
        } else if (arg == "--yes") {
            o.yes = true;
        } else if (arg == "--list-ports") {
            listPorts = true;
        } else if (arg == "--version") {
            o.command = Command::kVersion;
            // Returns at once, so later arguments are not looked at and the checks below do not
            // apply; "clear --version" needs no --yes.
            return Parsed{o, {}};
        } else if (arg == "--help" || arg == "-h") {
            o.command = Command::kHelp;
            return Parsed{o, {}};
        } else if (arg.rfind("-", 0) == 0) {
            // Tested after the known options and before the commands, so a mistyped option is
            // reported as an option.
            return Fail("unknown option " + arg);
        } else if (const auto c = CommandNamed(arg)) {
            // Naming the same command twice is refused too.
            if (command) return Fail("one command at a time, not \"" + arg + "\" as well");
            command = c;
        } else {
            return Fail("unknown command \"" + arg + "\"");
        }
    }
    // Settled after the loop, so that a bad argument behind --list-ports is still reported and a
    // command is noticed on either side of it.
    if (listPorts) {
        if (command) return Fail("--list-ports takes no command");
        o.command = Command::kListPorts;
        return Parsed{o, {}};
    }
    if (!command) return Fail("no command given");
    o.command = *command;
    if (o.yes && o.command != Command::kClear) return Fail("--yes belongs to the command clear");
    // Clearing needs the explicit --yes; refusing here means the command ends before any port is
    // opened.
    if (o.command == Command::kClear && !o.yes)
        return Fail(
            "clear erases the fault memory of the unit; nothing was sent. "
            "Run \"clear --yes\" to clear it.");
    if (!o.reportFile.empty()) {
        // The extension runs from the last dot and is compared in lower case: "Car.PDF" passes,
        // while "out.pdf/car" gives ".pdf/car" and is refused.
        const auto dot = o.reportFile.rfind('.');
        std::string ext = dot == std::string::npos ? "" : o.reportFile.substr(dot);
        // The cast to unsigned char matters because tolower is undefined for negative values,
        // which bytes of non-ASCII names can be.
        for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (ext != ".pdf" && ext != ".txt" && ext != ".json")
            return Fail("--report names a .pdf, .txt or .json file, not \"" + o.reportFile + "\"");
    }
    return Parsed{o, {}};
}

std::string UsageText() {
    return "usage: vpdiag-cli [--port NAME] [--json] [--trace FILE] [--report FILE]\n"
           "                  [--timeout SECONDS] [--record] [--lang as-specified|en|ru] COMMAND\n"
           "  identify        wake the unit, link, print the four identification fields\n"
           "  faults          identify, then read the fault codes (codes, counts, descriptions)\n"
           "  clear --yes     identify, read the faults, clear them, read again to confirm\n"
           "  monitor         keep the dialogue open and print each block until Ctrl-C\n"
           "  check-adapter   check the adapter without waking the unit: echo, its delay,\n"
           "                  break, latency; exit 0 working (or slow), 2 no echo, 1 wrong echo\n"
           "       vpdiag-cli --list-ports | --version | --help\n";
}

}  // namespace vpdiag::cli
