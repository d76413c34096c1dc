// vpdiag-cli: the tester without a window, for benches and scripts.
#include <sys/signalfd.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <csignal>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/translations.h"
#include "cli/cli_options.h"
#include "cli/cli_runner.h"
#include "devices/serial_devices.h"
#include "port/port_name.h"
#include "sim/demo_transport.h"
#include "version/version.h"

namespace {

using namespace vpdiag::cli;

// The port menu's items: Com1 ... Com4, the serial devices found (with their
// description), and the demo.
void ListPorts() {
    for (int n = 1; n <= 4; ++n) std::printf("Com%d\n", n);
    for (const vpdiag::SerialDevice& device : vpdiag::ListSerialDevices()) {
        std::string caption = device.path;
        if (!device.description.empty()) caption += " \u2014 " + device.description;
        std::printf("%s\n", caption.c_str());
    }
    std::printf("%s\n", vpdiag::kDemoPortName);
}

bool EndsWith(const std::string& s, const char* tail) {
    const std::string t(tail);
    if (s.size() < t.size()) return false;
    std::string end = s.substr(s.size() - t.size());
    for (char& c : end) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return end == t;
}

}  // namespace

int main(int argc, char* argv[]) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    const Parsed parsed = ParseArguments(args);
    if (!parsed.options) {
        std::fprintf(stderr, "vpdiag-cli: %s\n%s", parsed.error.c_str(), UsageText().c_str());
        return kExitUsage;
    }
    const Options& options = *parsed.options;
    switch (options.command) {
        case Command::kVersion:
            std::printf("vpdiag-cli %s\n", vpdiag::Version());
            return 0;
        case Command::kHelp:
            std::fputs(UsageText().c_str(), stdout);
            return 0;
        case Command::kListPorts:
            ListPorts();
            return 0;
        default:
            break;
    }

    // Ctrl-C and a polite kill reach the loop through a signalfd: blocked in
    // every thread (the port's and the trace's inherit the mask), read on the
    // loop, where closing the port and flushing the files is safe.
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGINT);
    sigaddset(&stop, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);
    const int signalFd = signalfd(-1, &stop, SFD_CLOEXEC | SFD_NONBLOCK);
    if (signalFd < 0) {
        std::perror("vpdiag-cli: signalfd");
        return kExitUsage;
    }

    // A PDF report lays out text, which needs Qt Gui's fonts; the offscreen
    // platform gives them without a display. Everything else is Qt Core.
    std::unique_ptr<QCoreApplication> app;
    if (EndsWith(options.reportFile, ".pdf")) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        app = std::make_unique<QGuiApplication>(argc, argv);
    } else {
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
    QCoreApplication::setOrganizationName(QStringLiteral("Zelvan software"));
    QCoreApplication::setApplicationName(QStringLiteral("vpdiag"));
    QCoreApplication::setApplicationVersion(QString::fromUtf8(vpdiag::Version()));

    Streams streams;
    streams.progress = ::isatty(STDERR_FILENO) == 1;
    // Without --lang, the language chosen in the window. The descriptions
    // come from its catalogue; the report and the progress and error texts
    // from the window's translations (none for as specified: the texts as
    // they have always been).
    Options chosen = options;
    const vpdiag::UiLanguage language =
        chosen.languageGiven ? vpdiag::UiLanguageFor(chosen.language) : vpdiag::StoredLanguage();
    chosen.language = vpdiag::CatalogueFor(language);
    vpdiag::Translators translators;
    translators.Install(language);
    Runner runner(chosen, vpdiag::DemoAwareTransportFactory(), streams);
    QObject::connect(
        &runner, &Runner::finished, app.get(), [](int code) { QCoreApplication::exit(code); },
        Qt::QueuedConnection);
    runner.WatchSignals(signalFd);
    runner.Start();
    const int code = app->exec();
    ::close(signalFd);
    return code;
}
