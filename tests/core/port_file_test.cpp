// The port file and the opening of the port.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "kline/port_file.h"
#include "port/errors.h"
#include "port/port_name.h"
#include "support/link_fixture.h"

namespace vpdiag::testing {
namespace {

namespace fs = std::filesystem;

// Runs each test in a fresh working directory of its own, with an
// application-data folder of its own too: on Windows a port.ini missing
// from the working directory is looked for there (Linux ignores it).
class PortFileTest : public ::testing::Test {
  protected:
    PortFileTest() {
        dir_ = fs::temp_directory_path() / ("vpdiag-portfile-" + std::to_string(::getpid()));
        appDir_ = dir_.string() + "-appdata";
        fs::remove_all(dir_);
        fs::remove_all(appDir_);
        fs::create_directories(dir_);
        fs::create_directories(appDir_);
        old_ = fs::current_path();
        fs::current_path(dir_);
        if (const char* was = std::getenv("APPDATA")) oldAppData_ = was;
        appData_ = "APPDATA=" + appDir_.string();
        ::putenv(appData_.data());
    }
    ~PortFileTest() override {
        session.ClosePort();
        static std::string restored;  // putenv keeps the text it is given
        restored = "APPDATA=" + oldAppData_;
        ::putenv(restored.data());
        fs::current_path(old_);
        fs::remove_all(dir_);
        fs::remove_all(appDir_);
    }
    void WriteIni(const std::string& text) { std::ofstream("port.ini", std::ios::binary) << text; }

    fs::path dir_, appDir_, old_;
    std::string appData_, oldAppData_;
    std::vector<std::string> opened;
    VirtualClock clock;
    std::shared_ptr<ScriptedLine> line = std::make_shared<ScriptedLine>(&clock);
    RecordingDisplay ui;
    // Opens a scripted line for names that map to a device, as if the device existed.
    Session session{ui, clock,
                    [this](const std::string& name, Clock&) -> std::unique_ptr<Transport> {
                        opened.push_back(name);
                        if (ResolvePortName(name).kind != PortTarget::Kind::kDevice)
                            throw SerialError(serial_msg::kOpen, 2);
                        return std::make_unique<ScriptedTransport>(line);
                    },
                    Session::Options::DrivenByCaller()};
    SharedState& st = session.State();
    ComPort& com = session.Port();
    Link& link = session.GetLink();
};

struct IniCase {
    const char* name;
    std::string text;
    std::string port;
    bool opens;
};
void PrintTo(const IniCase& c, std::ostream* os) { *os << c.name; }

class PortFileCaseTest : public PortFileTest, public ::testing::WithParamInterface<IniCase> {};

TEST_P(PortFileCaseTest, FirstLineNamesThePort) {
    const IniCase& c = GetParam();
    WriteIni(c.text);
    st.Linked = true;
    ui.SetText(Control::Memo2, "old");
    const auto t0 = clock.Now();
    if (c.opens) {
        OpenPort(link);
    } else {
        try {
            OpenPort(link);
            FAIL() << "opened";
        } catch (const SerialError& e) {
            EXPECT_STREQ(e.what(), "Unable to open com port (win error code: 2)");
        }
    }
    EXPECT_FALSE(st.Linked);
    EXPECT_EQ(com.Port(), c.port);
    EXPECT_EQ(opened, std::vector<std::string>{c.port});
    EXPECT_EQ(ui.Ticks(), std::vector<std::string>{c.port});  // the window ticks only exact items
    EXPECT_EQ(ui.Text(Control::memo), c.text);
    EXPECT_EQ(ui.Text(Control::Memo2), "");
    EXPECT_EQ(com.Connected(), c.opens);
    if (c.opens) {
        EXPECT_EQ(line->purges, 1);
        EXPECT_EQ(clock.Now() - t0, std::chrono::milliseconds(300));  // after the purge
    }
}

INSTANTIATE_TEST_SUITE_P(Files, PortFileCaseTest,
                         ::testing::Values(IniCase{"crlf", "Com3\r\nCom1\r\n", "Com3", true},
                                           IniCase{"lf", "Com2\nx", "Com2", true},
                                           IniCase{"cr", "Com4\rx", "Com4", true},
                                           IniCase{"no_line_end", "Com1", "Com1", true},
                                           IniCase{"upper_case", "COM3", "COM3", true},
                                           IniCase{"blank_kept", " Com1\n", " Com1", false},
                                           IniCase{"empty", "", "", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PortFileTest, MissingOrNotAFileIsRefusedBeforeAnythingElse) {
    for (bool asFolder : {false, true}) {
        if (asFolder) fs::create_directory("port.ini");
        st.Linked = true;
        try {
            OpenPort(link);
            FAIL() << "opened";
        } catch (const DiagError& e) {
            EXPECT_STREQ(e.what(), "Cannot open file port.ini");
        }
        EXPECT_FALSE(st.Linked);
        EXPECT_TRUE(opened.empty());
        EXPECT_TRUE(ui.Ticks().empty());
        EXPECT_FALSE(com.Connected());
    }
}

TEST_F(PortFileTest, StartUpStopsAtAFailedOpening) {
    try {
        session.Create();
    } catch (const DiagError&) {
    }
    EXPECT_EQ(st.PendingBlock.Copy(), PendingBlockSlot::Value::Of(kTitleAck));
    EXPECT_EQ(st.SyncWindow.Load().count, 0);
    EXPECT_FALSE(ui.Visible(Control::Button4, false));

    WriteIni("Com1");
    session.Create();
    EXPECT_EQ(st.SyncWindow.Load().count, 3);
    EXPECT_TRUE(ui.Visible(Control::Button4, false));
    EXPECT_EQ(st.BlockCounter, 0);
}

// The port file is written where it is read: whole, through a new file
// renamed over the old one, keeping the old one's permissions; a failure
// leaves what was there and says the window's text.
TEST_F(PortFileTest, WrittenWholeOrNotAtAll) {
    WriteIni("Com1");
    WritePortFile("Com2");
    EXPECT_EQ(ReadPortFile(), std::optional<std::string>("Com2"));
    // The former file's mode is kept, as far as the system keeps one (0600
    // where files have modes; Windows keeps only whether it may be written).
    fs::permissions("port.ini", fs::perms::owner_read | fs::perms::owner_write);
    const fs::perms mode = fs::status("port.ini").permissions() & fs::perms::all;
    WritePortFile("/dev/ttyUSB0");
    EXPECT_EQ(ReadPortFile(), std::optional<std::string>("/dev/ttyUSB0"));
    EXPECT_EQ(fs::status("port.ini").permissions() & fs::perms::all, mode);
    // Nothing else is left in the folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);

    // A folder in its place cannot be replaced by a file.
    fs::remove("port.ini");
    fs::create_directory("port.ini");
    try {
        WritePortFile("Com1");
        ADD_FAILURE() << "written over a folder";
    } catch (const DiagError& e) {
        EXPECT_STREQ(e.what(), "Cannot create file port.ini");
    }
    EXPECT_TRUE(fs::is_directory("port.ini"));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

}  // namespace
}  // namespace vpdiag::testing
