// Real-time scheduling of the receive thread: SCHED_FIFO straight from the
// kernel, and RealtimeKit on a real private D-Bus daemon with a stand-in
// service that records what the thread asked for.
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/capability.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "port/realtime.h"

extern char** environ;

namespace vpdiag {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// What MakeCurrentThreadRealtime did on a thread of its own.
struct OnThread {
    RealtimeResult result;
    pid_t tid = 0;
    int policy = -1;  // sched_getscheduler of the thread afterwards
    int priority = -1;
};

// Runs the grab on a new thread, which first runs `prepare` (e.g. to give up
// CAP_SYS_NICE, which is a property of each thread).
OnThread GrabOnThread(const RealtimeOptions& options, std::function<void()> prepare = {}) {
    OnThread out;
    std::thread t([&] {
        if (prepare) prepare();
        out.tid = gettid();
        out.result = MakeCurrentThreadRealtime(options);
        out.policy = sched_getscheduler(0);
        sched_param p{};
        sched_getparam(0, &p);
        out.priority = p.sched_priority;
    });
    t.join();
    return out;
}

void DropSysNice() {
    cap_t caps = cap_get_proc();
    ASSERT_NE(caps, nullptr);
    const cap_value_t nice[] = {CAP_SYS_NICE};
    ASSERT_EQ(cap_set_flag(caps, CAP_EFFECTIVE, 1, nice, CAP_CLEAR), 0);
    ASSERT_EQ(cap_set_proc(caps), 0);  // this thread only
    cap_free(caps);
}

bool MaySysNice() {
    cap_t caps = cap_get_proc();
    cap_flag_value_t v = CAP_CLEAR;
    cap_get_flag(caps, CAP_SYS_NICE, CAP_PERMITTED, &v);
    cap_free(caps);
    return v == CAP_SET;
}

// Sets a resource limit for one test and puts it back afterwards: the limits
// belong to the whole test process. Raising a hard limit needs
// CAP_SYS_RESOURCE, which a container may lack; then a lowered RLIMIT_RTTIME
// stays lowered, which no other test minds.
class ScopedLimit {
  public:
    ScopedLimit(int resource) : resource_(resource) { getrlimit(resource_, &saved_); }
    ~ScopedLimit() { setrlimit(resource_, &saved_); }
    bool Set(rlim_t soft) {
        rlimit l = saved_;
        l.rlim_cur = soft;
        if (l.rlim_max != RLIM_INFINITY && l.rlim_max < soft) l.rlim_max = soft;
        return setrlimit(resource_, &l) == 0;
    }

  private:
    int resource_;
    rlimit saved_{};
};

// ---- SCHED_FIFO from the kernel -------------------------------------------

struct DirectCase {
    const char* name;
    bool keepSysNice;
    RealtimeGrant grant;
    int priority;
};

class DirectGrab : public ::testing::TestWithParam<DirectCase> {};

TEST_P(DirectGrab, ThreadRunsUnderTheGrantedPolicy) {
    if (!MaySysNice()) GTEST_SKIP() << "needs CAP_SYS_NICE (root) to set up the cases";
    const DirectCase& c = GetParam();
    ScopedLimit rtprio(RLIMIT_RTPRIO);  // no way in but the capability
    ASSERT_TRUE(rtprio.Set(0));

    RealtimeOptions options;
    options.priority = 20;
    options.tryRealtimeKit = false;
    const OnThread got = GrabOnThread(options, [&] {
        if (!c.keepSysNice) DropSysNice();
    });

    EXPECT_EQ(got.result.grant, c.grant) << got.result.detail;
    EXPECT_EQ(got.result.priority, c.priority);
    if (c.grant == RealtimeGrant::kDirect) {
        EXPECT_EQ(got.policy, SCHED_FIFO | SCHED_RESET_ON_FORK);
        EXPECT_EQ(got.priority, c.priority);
        EXPECT_EQ(got.result.detail, "");
    } else {
        EXPECT_EQ(got.policy, SCHED_OTHER);
        EXPECT_EQ(got.result.detail, "sched_setscheduler: EPERM");
    }
    // Only the asking thread changes, never the process's main thread.
    EXPECT_EQ(sched_getscheduler(0), SCHED_OTHER);
}

INSTANTIATE_TEST_SUITE_P(Cases, DirectGrab,
                         ::testing::Values(DirectCase{"Privileged", true, RealtimeGrant::kDirect,
                                                      20},
                                           DirectCase{"Refused", false, RealtimeGrant::kNone, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- RealtimeKit on a private bus -------------------------------------------

std::string FindDbusDaemon() {
    for (const char* dir : {"/usr/bin", "/bin", "/usr/local/bin"}) {
        const std::string path = std::string(dir) + "/dbus-daemon";
        if (access(path.c_str(), X_OK) == 0) return path;
    }
    return {};
}

class TempDir {
  public:
    TempDir() {
        std::string tmpl = (fs::temp_directory_path() / "vpdiag-rt-XXXXXX").string();
        if (mkdtemp(tmpl.data())) path_ = tmpl;
    }
    ~TempDir() {
        std::error_code ec;
        if (!path_.empty()) fs::remove_all(path_, ec);
    }
    const fs::path& path() const { return path_; }

  private:
    fs::path path_;
};

// A dbus-daemon of its own, reached by a socket in a temporary folder.
class BusDaemon {
  public:
    // Empty address when it did not start, with the reason in `error`.
    explicit BusDaemon(const std::string& binary, const fs::path& dir) {
        const fs::path config = dir / "bus.conf";
        std::ofstream(config) << R"(<!DOCTYPE busconfig PUBLIC
 "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=)" << (dir / "bus").string()
                              << R"(</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) {
            error = "pipe failed";
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
        // Its complaints (e.g. about the fd limit in a container) go to a log,
        // shown only when it does not start.
        const std::string log = (dir / "bus.log").string();
        posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        const std::string configArg = "--config-file=" + config.string();
        std::vector<char*> argv = {
            const_cast<char*>(binary.c_str()),      const_cast<char*>(configArg.c_str()),
            const_cast<char*>("--nofork"),          const_cast<char*>("--nopidfile"),
            const_cast<char*>("--print-address=3"), nullptr};
        const int r = posix_spawn(&pid_, binary.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        if (r != 0) {
            pid_ = -1;
            close(fds[0]);
            error = "posix_spawn: " + std::to_string(r);
            return;
        }
        // The daemon prints its address once it listens; it ends with a newline.
        std::string line;
        pollfd p{fds[0], POLLIN, 0};
        while (line.find('\n') == std::string::npos && poll(&p, 1, 10000) == 1) {
            char buf[256];
            const ssize_t n = read(fds[0], buf, sizeof buf);
            if (n <= 0) break;
            line.append(buf, static_cast<std::size_t>(n));
        }
        close(fds[0]);
        if (line.find('\n') == std::string::npos) {
            std::ifstream in(log);
            error = "dbus-daemon printed no address: '" + line +
                    "'; its log: " + std::string(std::istreambuf_iterator<char>(in), {});
            return;
        }
        address = line.substr(0, line.find('\n'));
    }
    ~BusDaemon() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    std::string address;
    std::string error;

  private:
    pid_t pid_ = -1;
};

// The stand-in for RealtimeKit: its two properties and MakeThreadRealtime,
// which, like the real service, refuses a process whose RLIMIT_RTTIME is
// above RTTimeUSecMax.
class FakeRealtimeKit {
  public:
    enum class Mode { kGrant, kRefuse, kSilent };
    struct Call {
        std::uint64_t tid;
        std::uint32_t priority;
    };

    FakeRealtimeKit(const std::string& address, Mode mode, std::int32_t maxPriority,
                    std::int64_t rttimeMax)
        : mode_(mode), maxPriority_(maxPriority), rttimeMax_(rttimeMax) {
        if (sd_bus_new(&bus_) < 0 || sd_bus_set_address(bus_, address.c_str()) < 0 ||
            sd_bus_set_bus_client(bus_, 1) < 0 || sd_bus_start(bus_) < 0)
            return;
        if (sd_bus_add_object_vtable(bus_, nullptr, "/org/freedesktop/RealtimeKit1",
                                     "org.freedesktop.RealtimeKit1", kVtable, this) < 0)
            return;
        if (sd_bus_request_name(bus_, "org.freedesktop.RealtimeKit1", 0) < 0) return;
        ready_ = true;
        loop_ = std::thread([this] { Loop(); });
    }
    ~FakeRealtimeKit() {
        stop_ = true;
        if (loop_.joinable()) loop_.join();
        for (sd_bus_message* m : unanswered_) sd_bus_message_unref(m);
        sd_bus_close_unref(bus_);
    }
    bool ready() const { return ready_; }
    std::vector<Call> calls() {
        std::lock_guard lock(m_);
        return calls_;
    }

  private:
    void Loop() {
        while (!stop_) {
            const int r = sd_bus_process(bus_, nullptr);
            if (r < 0) break;
            if (r == 0) sd_bus_wait(bus_, 20'000);  // to look at stop_ now and then
        }
    }

    static int MakeThreadRealtime(sd_bus_message* m, void* self, sd_bus_error* error) {
        auto* kit = static_cast<FakeRealtimeKit*>(self);
        std::uint64_t tid = 0;
        std::uint32_t priority = 0;
        int r = sd_bus_message_read(m, "tu", &tid, &priority);
        if (r < 0) return r;
        {
            std::lock_guard lock(kit->m_);
            kit->calls_.push_back({tid, priority});
        }
        rlimit rttime{};
        getrlimit(RLIMIT_RTTIME, &rttime);  // the client is this same process
        if (kit->mode_ == Mode::kSilent) {
            kit->unanswered_.push_back(sd_bus_message_ref(m));
            return 1;
        }
        if (kit->mode_ == Mode::kRefuse || rttime.rlim_max == RLIM_INFINITY ||
            rttime.rlim_max > static_cast<rlim_t>(kit->rttimeMax_))
            return sd_bus_error_set(error, SD_BUS_ERROR_ACCESS_DENIED, "Operation not permitted");
        if (priority < 1 || priority > static_cast<std::uint32_t>(kit->maxPriority_))
            return sd_bus_error_set(error, SD_BUS_ERROR_INVALID_ARGS, "Priority out of range");
        return sd_bus_reply_method_return(m, "");
    }

    static int GetProperty(sd_bus*, const char*, const char*, const char* property,
                           sd_bus_message* reply, void* self, sd_bus_error*) {
        auto* kit = static_cast<FakeRealtimeKit*>(self);
        if (std::string_view(property) == "MaxRealtimePriority")
            return sd_bus_message_append(reply, "i", kit->maxPriority_);
        return sd_bus_message_append(reply, "x", kit->rttimeMax_);
    }

    static const sd_bus_vtable kVtable[];

    sd_bus* bus_ = nullptr;
    const Mode mode_;
    const std::int32_t maxPriority_;
    const std::int64_t rttimeMax_;
    bool ready_ = false;
    std::atomic<bool> stop_{false};
    std::thread loop_;
    std::mutex m_;
    std::vector<Call> calls_;
    std::vector<sd_bus_message*> unanswered_;  // loop thread only
};

const sd_bus_vtable FakeRealtimeKit::kVtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_PROPERTY("MaxRealtimePriority", "i", &FakeRealtimeKit::GetProperty, 0,
                    SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("RTTimeUSecMax", "x", &FakeRealtimeKit::GetProperty, 0,
                    SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_METHOD("MakeThreadRealtime", "tu", "", &FakeRealtimeKit::MakeThreadRealtime, 0),
    SD_BUS_VTABLE_END};

constexpr std::int64_t kRttimeMax = 200'000;  // the real service's default, in us

class RealtimeKitOnPrivateBus : public ::testing::Test {
  protected:
    void SetUp() override {
        const std::string daemon = FindDbusDaemon();
        if (daemon.empty()) GTEST_SKIP() << "dbus-daemon is not installed (scripts/deps.sh)";
        ASSERT_FALSE(dir_.path().empty());
        bus_.emplace(daemon, dir_.path());
        ASSERT_NE(bus_->address, "") << bus_->error;
    }

    void StartService(FakeRealtimeKit::Mode mode, std::int32_t maxPriority = 20) {
        kit_.emplace(bus_->address, mode, maxPriority, kRttimeMax);
        ASSERT_TRUE(kit_->ready());
    }

    RealtimeOptions ThroughPrivateBus() const {
        RealtimeOptions options;
        options.tryDirect = false;
        options.busAddress = bus_->address;
        return options;
    }

    ScopedLimit rttime_{RLIMIT_RTTIME};  // the client lowers it for the whole process
    TempDir dir_;
    std::optional<BusDaemon> bus_;
    std::optional<FakeRealtimeKit> kit_;  // declared last: stops before the daemon
};

TEST_F(RealtimeKitOnPrivateBus, GrantsTheThreadThatAskedAtTheServicesMaximum) {
    StartService(FakeRealtimeKit::Mode::kGrant, /*maxPriority=*/15);
    RealtimeOptions options = ThroughPrivateBus();
    options.priority = 50;
    const OnThread got = GrabOnThread(options);

    EXPECT_EQ(got.result.grant, RealtimeGrant::kRealtimeKit) << got.result.detail;
    EXPECT_EQ(got.result.priority, 15);
    const auto calls = kit_->calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].tid, static_cast<std::uint64_t>(got.tid));
    EXPECT_EQ(calls[0].priority, 15u);
    rlimit rttime{};
    ASSERT_EQ(getrlimit(RLIMIT_RTTIME, &rttime), 0);
    EXPECT_LE(rttime.rlim_max, static_cast<rlim_t>(kRttimeMax));
    EXPECT_LE(rttime.rlim_cur, rttime.rlim_max);
}

// With no address given, the system bus is the one DBUS_SYSTEM_BUS_ADDRESS names.
TEST_F(RealtimeKitOnPrivateBus, SystemBusAddressFromTheEnvironment) {
    StartService(FakeRealtimeKit::Mode::kGrant);
    ASSERT_EQ(setenv("DBUS_SYSTEM_BUS_ADDRESS", bus_->address.c_str(), 1), 0);
    RealtimeOptions options;
    options.tryDirect = false;
    const OnThread got = GrabOnThread(options);
    unsetenv("DBUS_SYSTEM_BUS_ADDRESS");

    EXPECT_EQ(got.result.grant, RealtimeGrant::kRealtimeKit) << got.result.detail;
    EXPECT_EQ(got.result.priority, 20);
    EXPECT_EQ(kit_->calls().size(), 1u);
}

// The order of the three: a thread the kernel refuses asks RealtimeKit, and
// the result keeps why the first way failed.
TEST_F(RealtimeKitOnPrivateBus, RefusedByTheKernelAsksRealtimeKit) {
    StartService(FakeRealtimeKit::Mode::kGrant);
    ScopedLimit rtprio(RLIMIT_RTPRIO);
    ASSERT_TRUE(rtprio.Set(0));
    RealtimeOptions options = ThroughPrivateBus();
    options.tryDirect = true;
    const OnThread got = GrabOnThread(options, DropSysNice);

    EXPECT_EQ(got.result.grant, RealtimeGrant::kRealtimeKit);
    EXPECT_EQ(got.result.priority, 20);
    EXPECT_EQ(got.result.detail, "sched_setscheduler: EPERM");
    ASSERT_EQ(kit_->calls().size(), 1u);
    EXPECT_EQ(kit_->calls()[0].tid, static_cast<std::uint64_t>(got.tid));
}

// Each way RealtimeKit can fail ends at normal priority, with the reason, and
// within the options' time-out.
struct KitFailure {
    const char* name;
    std::optional<FakeRealtimeKit::Mode> service;  // none: nobody owns the name
    const char* detail;                            // expected part of the detail
};

class RealtimeKitFails : public RealtimeKitOnPrivateBus,
                         public ::testing::WithParamInterface<KitFailure> {};

TEST_P(RealtimeKitFails, RunsAtNormalPriority) {
    const KitFailure& c = GetParam();
    if (c.service) StartService(*c.service);
    RealtimeOptions options = ThroughPrivateBus();
    options.busTimeout = 300ms;
    const OnThread got = GrabOnThread(options);

    EXPECT_EQ(got.result.grant, RealtimeGrant::kNone);
    EXPECT_EQ(got.result.priority, 0);
    EXPECT_EQ(got.policy, SCHED_OTHER);
    EXPECT_NE(got.result.detail.find(c.detail), std::string::npos) << got.result.detail;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RealtimeKitFails,
    ::testing::Values(
        KitFailure{"ServiceAbsent", std::nullopt,
                   "RealtimeKit: MaxRealtimePriority: org.freedesktop.DBus.Error.ServiceUnknown"},
        KitFailure{"ServiceRefuses", FakeRealtimeKit::Mode::kRefuse,
                   "RealtimeKit: MakeThreadRealtime: org.freedesktop.DBus.Error.AccessDenied: "
                   "Operation not permitted"},
        KitFailure{"ServiceNeverAnswers", FakeRealtimeKit::Mode::kSilent,
                   "RealtimeKit: MakeThreadRealtime: no answer within 300 ms"}),
    [](const auto& info) { return std::string(info.param.name); });

// Without a bus daemon at all.
TEST(RealtimeKitWithoutBus, NoSocketAtTheAddress) {
    TempDir dir;
    RealtimeOptions options;
    options.tryDirect = false;
    options.busAddress = "unix:path=" + (dir.path() / "missing").string();
    const OnThread got = GrabOnThread(options);
    EXPECT_EQ(got.result.grant, RealtimeGrant::kNone);
    EXPECT_EQ(got.result.detail, "RealtimeKit: no bus (ENOENT)");
}

// A socket that takes the connection but never speaks D-Bus: sd-bus alone
// would wait 90 s for the authentication.
TEST(RealtimeKitWithoutBus, SocketThatNeverAnswers) {
    TempDir dir;
    const std::string path = (dir.path() / "mute").string();
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    ASSERT_LT(path.size(), sizeof addr.sun_path);
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(listen(fd, 4), 0);  // connections wait in the backlog, never accepted

    RealtimeOptions options;
    options.tryDirect = false;
    options.busAddress = "unix:path=" + path;
    options.busTimeout = 200ms;
    const OnThread got = GrabOnThread(options);
    close(fd);
    EXPECT_EQ(got.result.grant, RealtimeGrant::kNone);
    EXPECT_EQ(got.result.detail, "RealtimeKit: no answer within 200 ms");
}

// ---- Saying it once, the timer slack, the sleep -----------------------------

// Once per process, so in a process of its own: four threads ask, one line.
TEST(RealtimeReportDeathTest, PrintsOnceInTheProcessWhicheverThreadsAsk) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    RealtimeResult r;
    r.detail = "sched_setscheduler: EPERM; RealtimeKit: no system bus (ENOENT)";
    EXPECT_EXIT(
        {
            std::atomic<int> printed{0};
            std::vector<std::thread> threads;
            for (int i = 0; i < 4; ++i)
                threads.emplace_back([&] { printed += ReportRealtimeOnce(r) ? 1 : 0; });
            for (auto& t : threads) t.join();
            if (ReportRealtimeOnce(r)) printed += 1;
            std::fflush(stderr);
            std::_Exit(printed.load() == 1 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0),
        "^vpdiag: receive thread: normal priority \\(sched_setscheduler: EPERM; RealtimeKit: "
        "no system bus \\(ENOENT\\)\\)\n$");
}

TEST(TimerSlack, MinimalOnTheCallingThreadOnly) {
    const int before = prctl(PR_GET_TIMERSLACK);
    int onThread = -1;
    std::thread([&] {
        ASSERT_TRUE(SetMinimalTimerSlack());
        onThread = prctl(PR_GET_TIMERSLACK);
    }).join();
    EXPECT_EQ(onThread, 1);
    EXPECT_EQ(prctl(PR_GET_TIMERSLACK), before);
}

}  // namespace
}  // namespace vpdiag
