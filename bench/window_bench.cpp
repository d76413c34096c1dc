// How lightly the Qt window idles in a running dialogue: the window, whole
// (offscreen), against the simulated unit as a process of its own on a
// pseudo-terminal, as a mechanic's window runs against a unit. Prints the
// process's processor time as a share of one core over the measured spell,
// the link thread's share of it, the rest (the window and everything else
// the process does), and the blocks per second the dialogue ran.
// A program to run by hand; it judges nothing.
//
//   window_bench [--seconds S] [--sim PATH] [--realtime]
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <dirent.h>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "app/form1.h"
#include "sim/demo_transport.h"

extern char** environ;

namespace {

double CpuSeconds(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// Starts vpdiag-sim and returns the pseudo-terminal it serves on.
std::string StartUnit(const std::string& sim, pid_t& pid) {
    int out[2];
    if (pipe(out) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    char* const argv[] = {const_cast<char*>(sim.c_str()), nullptr};
    const int rc = posix_spawn(&pid, sim.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (rc != 0) return {};
    std::string line;
    char c = 0;
    while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
    // "Simulated control unit on /dev/pts/N"; the rest of its output is not
    // read: it says nothing more unless asked.
    const std::string prefix = "Simulated control unit on ";
    return line.rfind(prefix, 0) == 0 ? line.substr(prefix.size()) : std::string();
}

// Every thread's processor time so far, in clock ticks, by thread id, with
// its name (/proc/self/task/*/stat).
std::map<int, std::pair<std::string, long long>> ThreadTimes() {
    std::map<int, std::pair<std::string, long long>> out;
    DIR* dir = opendir("/proc/self/task");
    if (!dir) return out;
    while (dirent* e = readdir(dir)) {
        if (e->d_name[0] == '.') continue;
        std::ifstream stat(std::string("/proc/self/task/") + e->d_name + "/stat");
        std::string text((std::istreambuf_iterator<char>(stat)), {});
        const auto open = text.find('(');
        const auto close = text.rfind(')');
        if (open == std::string::npos || close == std::string::npos) continue;
        std::istringstream rest(text.substr(close + 2));
        std::string field;
        long long utime = 0;
        long long stime = 0;
        // Fields after the name: state is the 3rd, utime the 14th, stime the 15th.
        for (int i = 3; i <= 15 && rest >> field; ++i) {
            if (i == 14) utime = std::stoll(field);
            if (i == 15) stime = std::stoll(field);
        }
        out[std::atoi(e->d_name)] = {text.substr(open + 1, close - open - 1), utime + stime};
    }
    closedir(dir);
    return out;
}

}  // namespace

int main(int argc, char* argv[]) {
    int seconds = 20;
    bool realtime = false;
    std::string sim = VPDIAG_SIM_PATH;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--seconds" && i + 1 < argc) {
            seconds = std::atoi(argv[++i]);
        } else if (a == "--sim" && i + 1 < argc) {
            sim = argv[++i];
        } else if (a == "--realtime") {
            realtime = true;
        } else {
            std::fprintf(stderr, "usage: window_bench [--seconds S] [--sim PATH] [--realtime]\n");
            return 2;
        }
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir home;
    QSettings::setDefaultFormat(QSettings::IniFormat);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, home.path());
    qputenv("XDG_STATE_HOME", home.path().toUtf8());  // the session's trace goes there
    QCoreApplication::setOrganizationName("vpdiag-window-bench");
    QCoreApplication::setApplicationName("window_bench");

    pid_t unit = 0;
    const std::string pty = StartUnit(sim, unit);
    if (pty.empty()) {
        std::fprintf(stderr, "window_bench: could not start %s\n", sim.c_str());
        return 1;
    }
    QDir::setCurrent(home.path());
    QFile port(home.filePath("port.ini"));
    if (!port.open(QIODevice::WriteOnly)) return 1;
    port.write(pty.c_str());
    port.close();

    std::atomic<clockid_t> linkClock{0};
    vpdiag::Session::Options options;
    options.realtime = realtime;
    options.onLinkThreadStart = [&linkClock] {
        clockid_t c{};
        if (pthread_getcpuclockid(pthread_self(), &c) == 0) linkClock = c;
    };
    auto window = std::make_unique<vpdiag::Form1>(vpdiag::DemoAwareTransportFactory(),
                                                  vpdiag::SystemClock(), options);
    window->show();
    window->Button3Click();

    // Linked, and past the identification: the idle dialogue from then on.
    QElapsedTimer waited;
    waited.start();
    while (window->session().Status().blocks < 20 && waited.elapsed() < 30000)
        app.processEvents(QEventLoop::AllEvents, 50);
    if (window->session().Status().blocks < 20) {
        std::fprintf(stderr, "window_bench: the unit at %s did not link\n", pty.c_str());
        kill(unit, SIGTERM);
        return 1;
    }

    const auto threads0 = ThreadTimes();
    const std::uint64_t blocks0 = window->session().Status().blocks;
    const double process0 = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
    const double link0 = linkClock ? CpuSeconds(linkClock) : 0;
    QElapsedTimer wall;
    wall.start();
    QTimer::singleShot(seconds * 1000, &app, &QCoreApplication::quit);
    app.exec();
    const double elapsed = static_cast<double>(wall.nsecsElapsed()) / 1e9;
    const double process = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - process0;
    const double link = linkClock ? CpuSeconds(linkClock) - link0 : 0;
    const std::uint64_t blocks = window->session().Status().blocks - blocks0;
    const auto threads = ThreadTimes();

    std::printf("window_bench: %d s of an idle dialogue, Qt window offscreen, %s\n", seconds,
                realtime ? "real-time asked for" : "normal priority");
    std::printf("  process CPU         %5.1f %% of a core\n", 100.0 * process / elapsed);
    std::printf("  link thread         %5.1f %%\n", 100.0 * link / elapsed);
    std::printf("  the rest (window)   %5.1f %%\n", 100.0 * (process - link) / elapsed);
    std::printf("  blocks/s            %5.1f\n", static_cast<double>(blocks) / elapsed);
    const double tick = static_cast<double>(sysconf(_SC_CLK_TCK));
    std::printf("  by thread (clock ticks of 1/%.0f s):\n", tick);
    for (const auto& [tid, entry] : threads) {
        const auto before = threads0.find(tid);
        const long long used =
            entry.second - (before == threads0.end() ? 0 : before->second.second);
        if (used > 0)
            std::printf("    %-16s %5.1f %%\n", entry.first.c_str(),
                        100.0 * static_cast<double>(used) / tick / elapsed);
    }
    window.reset();
    kill(unit, SIGTERM);
    waitpid(unit, nullptr, 0);
    return 0;
}
