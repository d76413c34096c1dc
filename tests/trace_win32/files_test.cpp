// The trace's files on Windows, under Wine: paths are UTF-8 inside the tool
// and UTF-16 at the system, so a profile folder outside ASCII (a user named
// Иван) holds the traces as any other, and the folder is pruned there too.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "trace/writer.h"

namespace vpdiag::trace {
namespace {

namespace fs = std::filesystem;

std::string Utf8(const fs::path& p) {
    const std::u8string s = p.u8string();
    return std::string(s.begin(), s.end());
}

fs::path Path(const std::string& utf8) { return fs::path(std::u8string(utf8.begin(), utf8.end())); }

class TraceFilesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        wchar_t temp[MAX_PATH] = {};
        ASSERT_GT(GetTempPathW(MAX_PATH, temp), 0u);
        base_ = fs::path(temp) /
                (L"vpdiag-\u0418\u0432\u0430\u043D-" + std::to_wstring(GetCurrentProcessId()));
        fs::remove_all(base_);
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(base_, ec);
    }
    static void MakeFile(const fs::path& p, std::size_t size) {
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << std::string(size, 'x');
    }

    fs::path base_;
};

TEST_F(TraceFilesTest, SessionFileInAFolderOutsideAsciiMadeWhereMissing) {
    Ring ring(16);
    WriterOptions options;
    options.folder = Utf8(base_ / L"AppData" / L"\u0442\u0440\u0430\u0441\u0441\u044B");
    Writer writer(ring, options);
    writer.Start();
    ring.Push(Record{});
    EXPECT_FALSE(writer.Stop());
    const fs::path file = Path(writer.File());
    EXPECT_EQ(file.parent_path(), Path(options.folder));
    ASSERT_TRUE(fs::is_regular_file(file)) << writer.File();
    std::ifstream in(file, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text.rfind("# vpdiag trace ", 0), 0u);
    EXPECT_NE(text.find("\n# ended "), std::string::npos);
}

// The oldest go first until the folder is within its bound; the session's
// own file and one another session still writes stay.
TEST_F(TraceFilesTest, PruningRemovesTheOldestAndSparesFilesInUse) {
    const fs::path folder = base_ / L"\u0442\u0440\u0430\u0441\u0441\u044B";
    const fs::path oldest = folder / "20250101T000000.000000Z-1.trace";
    const fs::path older = folder / "20250102T000000.000000Z-1.trace";
    const fs::path live = folder / "20250100T000000.000000Z-2.trace";
    const fs::path other = folder / "notes.txt";
    MakeFile(oldest, 4000);
    MakeFile(older, 4000);
    MakeFile(live, 4000);
    MakeFile(other, 4000);

    Ring otherRing(16);
    WriterOptions otherOptions;
    otherOptions.file = Utf8(live);
    Writer otherWriter(otherRing, otherOptions);
    otherWriter.Start();

    Ring ring(16);
    WriterOptions options;
    options.folder = Utf8(folder);
    options.maxTotalBytes = 3000;  // the two old ones must go; the rest is headers
    Writer writer(ring, options);
    writer.Start();
    EXPECT_FALSE(fs::exists(oldest));
    EXPECT_FALSE(fs::exists(older));
    EXPECT_TRUE(fs::exists(live)) << "another session still writes it";
    EXPECT_TRUE(fs::exists(Path(writer.File()))) << "the session's own";
    EXPECT_TRUE(fs::exists(other)) << "not a trace";
    EXPECT_FALSE(writer.Stop());
    EXPECT_FALSE(otherWriter.Stop());
}

}  // namespace
}  // namespace vpdiag::trace
