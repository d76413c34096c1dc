// The writer thread: where the file goes, what it holds, the size bound, and
// the live listeners.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "trace/format.h"
#include "trace/writer.h"

namespace vpdiag::trace {
namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& p) {
    std::ifstream in(p);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

class WriterTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char tmpl[] = "/tmp/vpdiag-trace-test-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        for (const char* v : {"XDG_STATE_HOME", "HOME"}) {
            const char* old = std::getenv(v);
            saved_.emplace_back(v, old ? std::optional<std::string>(old) : std::nullopt);
        }
    }
    void TearDown() override {
        for (const auto& [name, value] : saved_) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
        fs::remove_all(dir_);
    }
    void MakeFile(const fs::path& p, std::size_t size) {
        fs::create_directories(p.parent_path());
        std::ofstream(p) << std::string(size, 'x');
    }

    fs::path dir_;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST_F(WriterTest, FolderFollowsXdgStateHomeAndFallsBackToHome) {
    ::setenv("HOME", (dir_ / "home").c_str(), 1);
    ::setenv("XDG_STATE_HOME", (dir_ / "state").c_str(), 1);
    EXPECT_EQ(TraceFolder(), dir_ / "state" / "vpdiag" / "traces");
    ::setenv("XDG_STATE_HOME", "relative/state", 1);  // not absolute: ignored
    EXPECT_EQ(TraceFolder(), dir_ / "home" / ".local" / "state" / "vpdiag" / "traces");
    ::unsetenv("XDG_STATE_HOME");
    EXPECT_EQ(TraceFolder(), dir_ / "home" / ".local" / "state" / "vpdiag" / "traces");
}

// Without HOME there is no folder of the user's: no trace is kept (no shared
// /tmp), and Start says why.
TEST_F(WriterTest, WithoutHomeNoTraceIsKept) {
    ::unsetenv("XDG_STATE_HOME");
    ::unsetenv("HOME");
    EXPECT_TRUE(TraceFolder().empty());
    Ring ring(16);
    Writer writer(ring, WriterOptions{});
    try {
        writer.Start();
        FAIL() << "a trace was kept in " << writer.File();
    } catch (const std::system_error& e) {
        EXPECT_NE(std::string(e.what()).find("HOME"), std::string::npos) << e.what();
    }
}

// What a unit said is the user's: the folders made are 0700, the file 0600,
// whatever the umask lets through.
TEST_F(WriterTest, FoldersAndFileArePrivate) {
    const mode_t old = ::umask(022);
    Ring ring(16);
    WriterOptions options;
    options.folder = dir_ / "state" / "traces";
    Writer writer(ring, options);
    writer.Start();
    EXPECT_FALSE(writer.Stop());
    ::umask(old);
    auto mode = [](const fs::path& p) { return fs::status(p).permissions() & fs::perms::all; };
    EXPECT_EQ(mode(dir_ / "state"), fs::perms::owner_all);
    EXPECT_EQ(mode(dir_ / "state" / "traces"), fs::perms::owner_all);
    EXPECT_EQ(mode(writer.File()), fs::perms::owner_read | fs::perms::owner_write);
}

// A named file that is not a regular file is refused at once: a FIFO would
// hold the open until a reader came, a device would swallow the trace.
TEST_F(WriterTest, NamedFileMustBeARegularFile) {
    const fs::path fifo = dir_ / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const fs::path& p : {fifo, fs::path("/dev/full")}) {
        Ring ring(16);
        WriterOptions options;
        options.file = p;
        Writer writer(ring, options);
        EXPECT_THROW(writer.Start(), std::system_error) << p;
    }
}

// A full disk, as RLIMIT_FSIZE makes one (SIGXFSZ ignored, the write fails
// with EFBIG): the file is cut where the disk filled, and Stop() says so
// instead of leaving a file without its end that nobody notices.
TEST_F(WriterTest, AFullDiskIsReportedByStop) {
    const fs::path file = dir_ / "cut.trace";
    auto child = [&] {
        ::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        Ring ring(1024);
        WriterOptions options;
        options.file = file;
        Writer writer(ring, options);
        writer.Start();
        for (int i = 0; i < 500; ++i) ring.Push(Record{});
        const std::error_code ec = writer.Stop();
        std::_Exit(ec == std::errc::file_too_large ? 0 : 1);
    };
    EXPECT_EXIT(child(), ::testing::ExitedWithCode(0), "");
    const std::string text = ReadAll(file);
    EXPECT_EQ(text.size(), 4096u);
    EXPECT_EQ(text.find("# ended"), std::string::npos);
}

// Pruning leaves a file that another session is still writing, however old.
TEST_F(WriterTest, PruningSparesAFileStillBeingWritten) {
    const fs::path folder = dir_ / "traces";
    const fs::path live = folder / "20250101T000000.000000Z-1.trace";
    MakeFile(live, 4000);
    MakeFile(folder / "20250102T000000.000000Z-1.trace", 4000);
    // Another session holds its file open, as its writer does.
    Ring other(16);
    WriterOptions otherOptions;
    otherOptions.file = live;
    Writer otherWriter(other, otherOptions);
    otherWriter.Start();
    PruneTraces(folder, 100);
    EXPECT_TRUE(fs::exists(live));
    EXPECT_FALSE(fs::exists(folder / "20250102T000000.000000Z-1.trace"));
    EXPECT_FALSE(otherWriter.Stop());
    PruneTraces(folder, 100);
    EXPECT_FALSE(fs::exists(live)) << "no longer written: pruned like any other";
}

TEST_F(WriterTest, SessionFileHoldsHeaderAndEveryLineTheListenersGot) {
    ::setenv("XDG_STATE_HOME", dir_.c_str(), 1);
    Ring ring(128);
    WriterOptions options;
    options.port = "Demo";
    Writer writer(ring, options);
    std::mutex m;
    std::vector<std::string> heard;
    writer.AddListener([&](const std::vector<Line>& lines) {
        std::lock_guard lock(m);
        for (const Line& l : lines) heard.push_back(l.text);
    });
    writer.Start();
    ASSERT_EQ(fs::path(writer.File()).parent_path(), dir_ / "vpdiag" / "traces");

    std::size_t pushed = 0;
    for (std::uint8_t b = 0; b < 100; ++b) {
        Record r;
        r.us = 1000 * b;
        r.kind = Kind::kUnitByte;
        r.role = Role::kSync;
        r.byte = b;
        ASSERT_TRUE(ring.Push(r));
        ++pushed;
    }
    writer.Stop();

    const std::string text = ReadAll(writer.File());
    EXPECT_EQ(text.rfind("# vpdiag trace 1\n# started ", 0), 0u);
    EXPECT_NE(text.find(" port Demo\n"), std::string::npos);
    std::string body;
    for (const std::string& l : heard) body += l + "\n";
    EXPECT_EQ(heard.size(), pushed);
    EXPECT_NE(text.find("\n" + body + "# ended "), std::string::npos);
    EXPECT_NE(body.find("0.099000 U< 63 byte   sync"), std::string::npos);
    EXPECT_EQ(ParseText(text).records.size(), pushed);
}

// A file the user named: exactly that path, an old file there replaced, and
// the other traces in its folder left alone however small the bound.
TEST_F(WriterTest, NamedFileIsWrittenThereAndPrunesNothing) {
    const fs::path neighbour = dir_ / "20200101T000000.000000Z-1.trace";
    MakeFile(neighbour, 4096);
    const fs::path named = dir_ / "bench.trace";
    MakeFile(named, 10000);
    Ring ring(16);
    WriterOptions options;
    options.file = named;
    options.port = "/dev/pts/9";
    options.maxTotalBytes = 1024;
    Writer writer(ring, options);
    writer.Start();
    Record r;
    r.kind = Kind::kLinked;
    ASSERT_TRUE(ring.Push(r));
    writer.Stop();

    EXPECT_EQ(writer.File(), named);
    const std::string text = ReadAll(named);
    EXPECT_EQ(text.rfind("# vpdiag trace 1\n# started ", 0), 0u);
    EXPECT_NE(text.find(" port /dev/pts/9\n"), std::string::npos);
    EXPECT_EQ(text.find('x'), std::string::npos);
    EXPECT_NE(text.find("linked"), std::string::npos);
    EXPECT_NE(text.find("\n# ended "), std::string::npos);
    EXPECT_TRUE(fs::exists(neighbour));
}

TEST_F(WriterTest, RemovedListenerHearsNothingMore) {
    Ring ring(16);
    WriterOptions options;
    options.toFile = false;
    Writer writer(ring, options);
    int calls = 0;
    const int id = writer.AddListener([&](const std::vector<Line>&) { ++calls; });
    writer.RemoveListener(id);
    writer.Start();
    ring.Push(Record{});
    writer.Stop();
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(writer.File().empty());
}

TEST_F(WriterTest, FullRingLeavesADroppedLineWhereTheHoleIs) {
    Ring ring(2);
    auto at = [](std::int64_t us, Kind kind) {
        Record r;
        r.us = us;
        r.kind = kind;
        return r;
    };
    ring.Push(at(1'000'000, Kind::kPurge));
    ring.Push(at(2'000'000, Kind::kPurge));
    for (int i = 0; i < 3; ++i) ring.Push(at(3'000'000 + i, Kind::kBreakOn));  // lost
    WriterOptions options;
    options.folder = dir_;
    Writer writer(ring, options);
    std::mutex m;
    std::size_t heard = 0;
    std::condition_variable cv;
    writer.AddListener([&](const std::vector<Line>& lines) {
        std::lock_guard lock(m);
        heard += lines.size();
        cv.notify_all();
    });
    writer.Start();
    {
        std::unique_lock lock(m);
        cv.wait(lock, [&] { return heard >= 2; });  // the two before the hole are out
    }
    ring.Push(at(9'000'000, Kind::kPortClose));
    EXPECT_FALSE(writer.Stop());
    const std::string text = ReadAll(writer.File());
    const auto hole = text.find("          3.000000 -- -- dropped -     -    n=3 !dropped");
    ASSERT_NE(hole, std::string::npos) << text;
    EXPECT_LT(text.find("2.000000 -- -- purge"), hole) << text;
    EXPECT_GT(text.find("9.000000 -- -- port-close"), hole) << text;
}

// Other sessions' files go, oldest first, until the folder fits the bound;
// the running session's file and files that are not traces stay.
TEST_F(WriterTest, SizeBoundRemovesTheOldestTracesFirst) {
    const fs::path folder = dir_ / "traces";
    MakeFile(folder / "20250101T000000.000000Z-1.trace", 4000);
    MakeFile(folder / "20250102T000000.000000Z-1.trace", 4000);
    MakeFile(folder / "20250103T000000.000000Z-1.trace", 4000);
    MakeFile(folder / "notes.txt", 9000);
    Ring ring(16);
    WriterOptions options;
    options.folder = folder;
    options.maxTotalBytes = 6000;  // the two newest and the new session's header are more
    Writer writer(ring, options);
    writer.Start();
    writer.Stop();
    EXPECT_FALSE(fs::exists(folder / "20250101T000000.000000Z-1.trace"));
    EXPECT_FALSE(fs::exists(folder / "20250102T000000.000000Z-1.trace"));
    EXPECT_TRUE(fs::exists(folder / "20250103T000000.000000Z-1.trace"));
    EXPECT_TRUE(fs::exists(folder / "notes.txt"));
    EXPECT_TRUE(fs::exists(writer.File()));
}

TEST_F(WriterTest, SessionThatFillsTheBoundAloneStopsItsFileButNotItsListeners) {
    Ring ring(1024);
    WriterOptions options;
    options.folder = dir_;
    options.maxTotalBytes = 2000;
    Writer writer(ring, options);
    std::size_t heard = 0;
    writer.AddListener([&](const std::vector<Line>& lines) { heard += lines.size(); });
    for (int i = 0; i < 200; ++i) ring.Push(Record{});
    writer.Start();
    writer.Stop();
    EXPECT_LE(fs::file_size(writer.File()), 2000u);
    EXPECT_TRUE(
        ReadAll(writer.File()).ends_with("# truncated: the traces' size limit is reached\n"));
    EXPECT_EQ(heard, 200u);
    const std::size_t kept = ParseFile(writer.File()).records.size();
    EXPECT_GT(kept, 0u);  // whole lines up to the bound
    EXPECT_LT(kept, 200u);
}

}  // namespace
}  // namespace vpdiag::trace
