// The live trace's rules, the same in both windows: the newest lines shown,
// what comes while paused held back (the same bound), how each line looks,
// and the trace shown saved as UTF-8.
#include "presentation/trace_log.h"
#include "source_texts.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace vpdiag::presentation {
namespace {

std::vector<trace::Line> Lines(int from, int n) {
    std::vector<trace::Line> lines(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        lines[static_cast<std::size_t>(i)].text = "line " + std::to_string(from + i);
    return lines;
}

TEST(TraceLogTest, PausingHoldsTheLinesAndResumingShowsThem) {
    TraceLog log;
    EXPECT_EQ(log.Receive(Lines(0, 3)).append.size(), 3u);
    log.SetPaused(true);
    // While paused, Receive returns an empty update, so a window has nothing to append; the two
    // lines come back from SetPaused(false) instead.
    EXPECT_TRUE(log.Receive(Lines(3, 2)).empty());
    EXPECT_EQ(log.HeldLines(), 2u);
    EXPECT_EQ(log.Text(), "line 0\nline 1\nline 2");
    const TraceLog::Update resumed = log.SetPaused(false);
    ASSERT_EQ(resumed.append.size(), 2u);
    EXPECT_EQ(resumed.append[0].text, "line 3");
    EXPECT_EQ(log.HeldLines(), 0u);
    EXPECT_EQ(log.Text(), "line 0\nline 1\nline 2\nline 3\nline 4");
}

TEST(TraceLogTest, ShownAndHeldKeepTheNewestLinesWithinOneBound) {
    constexpr int kMax = static_cast<int>(TraceLog::kMaxLines);
    TraceLog log;
    log.Receive(Lines(0, kMax - 1));
    // Two more: the oldest one goes.
    const TraceLog::Update update = log.Receive(Lines(kMax - 1, 2));
    EXPECT_EQ(update.dropOldest, 1u);
    EXPECT_EQ(log.ShownLines(), TraceLog::kMaxLines);
    EXPECT_EQ(log.Text().substr(0, 7), "line 1\n");

    // While paused, no more than the bound is held either.
    log.SetPaused(true);
    log.Receive(Lines(100000, kMax + 5));
    EXPECT_EQ(log.HeldLines(), TraceLog::kMaxLines);
    const TraceLog::Update resumed = log.SetPaused(false);
    EXPECT_EQ(resumed.append.size(), TraceLog::kMaxLines);
    // Five lines too many were received, so 100000 to 100004 are gone and 100005 is the oldest
    // still held.
    EXPECT_EQ(resumed.append.front().text, "line 100005");
    // The held lines fill the whole bound by themselves, so resuming pushes out everything shown
    // before the pause.
    EXPECT_EQ(resumed.dropOldest, TraceLog::kMaxLines);
    EXPECT_EQ(log.Text().substr(0, 12), "line 100005\n");
}

TEST(TraceLogTest, EachLineLooksAsWhoseItIs) {
    trace::Line line;
    line.record.kind = trace::Kind::kTesterByte;
    EXPECT_EQ(LookOf(line), (TraceLineLook{TraceRole::kTester, false}));
    line.record.kind = trace::Kind::kComplement;
    line.blockStart = true;
    EXPECT_EQ(LookOf(line), (TraceLineLook{TraceRole::kUnit, true}));
    // The same line object is reused and blockStart stays true, so from here on only the role is
    // compared.
    line.record.kind = trace::Kind::kNoEcho;
    EXPECT_EQ(LookOf(line).role, TraceRole::kTrouble);
    line.record.kind = trace::Kind::kUnitByte;
    line.text = "12.345 U 55 ! late";
    EXPECT_EQ(LookOf(line).role, TraceRole::kTrouble);
}

TEST(TraceLogTest, SavesTheLinesShownAsUtf8) {
    const auto path = std::filesystem::temp_directory_path() / "vpdiag-trace-log-test.trace";
    TraceLog log;
    std::vector<trace::Line> lines = Lines(0, 2);
    lines[1].text = "Проверка";
    log.Receive(lines);
    // An empty string means success. The assertion ends the test here on failure, before a missing
    // file is read.
    ASSERT_EQ(log.Save(path.string(), AsSpecified), "");
    {
        // Binary mode keeps line ends untranslated, so the bytes are compared as written, and the
        // block closes the stream before the file is removed. Unlike Text(), the saved file also
        // ends its last line with a line break.
        std::ifstream in(path, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "line 0\nПроверка\n");
    }
    std::filesystem::remove(path);
    // A folder cannot be written: the message names it.
    EXPECT_EQ(log.Save(std::filesystem::temp_directory_path().string(), AsSpecified),
              "Cannot write " + std::filesystem::temp_directory_path().string() + ".");
}

}  // namespace
}  // namespace vpdiag::presentation
