// The line on a terminal device: names, settings, refusals, exclusive use and
// the raw byte path, on a real pseudo-terminal.
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <future>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "port/com_port.h"
#include "port/errors.h"
#include "port/port_name.h"
#include "port/pty.h"
#include "port/termios_transport.h"

namespace vpdiag {
namespace {

using test::Pty;

std::string OpenError(const std::string& name) {
    ComPort port;
    port.SetPort(name);
    try {
        port.PortOpen();
    } catch (const SerialError& e) {
        EXPECT_FALSE(port.Connected()) << name;
        return e.what();
    }
    ADD_FAILURE() << "opened " << name;
    return {};
}

TEST(PortNames, MapToDevices) {
    struct Case {
        const char* name;
        const char* path;
    };
    const Case cases[] = {
        {"Com1", "/dev/ttyS0"},
        {"Com4", "/dev/ttyS3"},
        {"COM3", "/dev/ttyS2"},
        {"com12", "/dev/ttyS11"},
        {"cOm2", "/dev/ttyS1"},
        {"/dev/pts/5", "/dev/pts/5"},
        {"/dev/ttyUSB0", "/dev/ttyUSB0"},
        {"", ""},
        {"Foo", ""},
        {"Com0", ""},
        {"Com", ""},
        {"Com01", ""},
        {"Com3 ", ""},
        {" Com3", ""},
        {"Com-1", ""},
        {"Com1x", ""},
        {"dev/ttyS0", ""},
        {"Com99999999999", ""},
    };
    for (const Case& c : cases) {
        const PortTarget t = ResolvePortName(c.name);
        EXPECT_EQ(t.kind == PortTarget::Kind::kDevice ? t.devicePath : "", c.path)
            << '"' << c.name << '"';
    }
    for (const char* demo : {"Demo", "DEMO", "demo"})
        EXPECT_EQ(ResolvePortName(demo).kind, PortTarget::Kind::kDemo) << demo;
    for (const char* other : {"Demo ", "Demo1", "/Demo"})
        EXPECT_NE(ResolvePortName(other).kind, PortTarget::Kind::kDemo) << other;
}

TEST(PortNames, UnmappedNameIsNotFound) {
    for (const char* name : {"", "Foo", "Com0"}) {
        EXPECT_EQ(OpenError(name), "Unable to open com port (win error code: 2)") << name;
    }
}

// A line set up the opposite way, so that every setting must be written and
// not just left as the terminal had it.
termios Opposite(termios t) {
    t.c_cflag = (t.c_cflag & ~CSIZE) | CS7 | PARODD | CSTOPB | CRTSCTS;
    t.c_cflag &= ~(PARENB | CLOCAL);
    t.c_iflag |= ICRNL | IXON | IXOFF | ISTRIP | INPCK | PARMRK | INLCR | IGNCR;
    t.c_iflag &= ~IGNPAR;
    t.c_oflag |= OPOST;
    t.c_lflag |= ICANON | ECHO | ISIG | IEXTEN;
    t.c_cc[VMIN] = 5;
    t.c_cc[VTIME] = 3;
    cfsetispeed(&t, B115200);
    cfsetospeed(&t, B115200);
    return t;
}

// Everything but the data bits and the parity bit, which a pseudo-terminal
// cannot carry.
void ExpectKLineSettingsExceptParity(const termios& t) {
    EXPECT_EQ(cfgetispeed(&t), static_cast<speed_t>(B9600));
    EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B9600));
    EXPECT_FALSE(t.c_cflag & PARODD);
    EXPECT_FALSE(t.c_cflag & CSTOPB);
    EXPECT_FALSE(t.c_cflag & CRTSCTS);
    EXPECT_TRUE(t.c_cflag & CLOCAL);
    EXPECT_TRUE(t.c_cflag & CREAD);
    EXPECT_TRUE(t.c_iflag & IGNPAR);
    EXPECT_FALSE(t.c_iflag & (INPCK | ICRNL | IXON | IXOFF | ISTRIP | PARMRK | INLCR | IGNCR));
    EXPECT_FALSE(t.c_oflag & OPOST);
    EXPECT_FALSE(t.c_lflag & (ICANON | ECHO | ISIG | IEXTEN));
    EXPECT_EQ(t.c_cc[VMIN], 0);
    EXPECT_EQ(t.c_cc[VTIME], 0);
}

TEST(LineSettings, EightDataBitsEvenParity) {
    termios start{};
    const termios t = KLineSettings(Opposite(start));
    ExpectKLineSettingsExceptParity(t);
    EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_TRUE(t.c_cflag & PARENB);
}

TEST(LineSettings, ReadBackAfterOpen) {
    Pty pty;
    termios before{};
    ASSERT_EQ(::tcgetattr(pty.slave(), &before), 0);
    before = Opposite(before);
    ::tcsetattr(pty.slave(), TCSANOW, &before);  // the pty keeps what it can

    ComPort port;
    port.SetPort(pty.path());
    port.PortOpen();
    ASSERT_TRUE(port.Connected());

    termios t{};
    ASSERT_EQ(::tcgetattr(pty.slave(), &t), 0);
    ExpectKLineSettingsExceptParity(t);
    EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));

    // Opening again finds the line already set and still succeeds.
    port.PortClose();
    EXPECT_NO_THROW(port.PortOpen());
}

// A pseudo-terminal has no low-latency switch: the driver refuses it and the
// port opens all the same.
TEST(LineSettings, LowLatencyRefusedStillOpens) {
    Pty pty;
    std::unique_ptr<Transport> t = OpenTermiosTransport(pty.path(), SystemClock());
    ASSERT_NE(t, nullptr);
    auto* tt = dynamic_cast<TermiosTransport*>(t.get());
    ASSERT_NE(tt, nullptr);
    EXPECT_FALSE(tt->LowLatencySet());
    const std::uint8_t b = 0x55;
    t->Write(&b, 1);
    EXPECT_EQ(pty.Receive(1), std::vector<std::uint8_t>{0x55});
}

class NotATerminal : public ::testing::Test {
  protected:
    void SetUp() override {
        char tmpl[] = "/tmp/vpdiag-port-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override {
        std::remove((dir_ + "/port.bin").c_str());
        ::rmdir(dir_.c_str());
    }
    std::string dir_;
};

TEST_F(NotATerminal, RegularFileRefusedUntouched) {
    const std::string file = dir_ + "/port.bin";
    const std::string content = "K-line\r\n\x55\x8c";
    std::ofstream(file, std::ios::binary) << content;
    struct stat before {};
    ASSERT_EQ(::stat(file.c_str(), &before), 0);

    ComPort port;
    port.SetPort(file);
    // The handler would write if it ever ran; it must not.
    port.SetOnRxChar([&](std::size_t) {
        const std::uint8_t b = 0xAE;
        port.PortWrite(&b, 1);
    });
    try {
        port.PortOpen();
        FAIL() << "a regular file opened as a port";
    } catch (const SerialError& e) {
        EXPECT_STREQ(e.what(), "SetCommState function failed (win error code: 25)");
        EXPECT_EQ(e.code(), ENOTTY);
    }
    EXPECT_FALSE(port.Connected());
    EXPECT_THROW(port.PortBreak(true), SerialError);

    std::ifstream in(file, std::ios::binary);
    const std::string after((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(after, content);
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, before.st_size);
    EXPECT_EQ(st.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(st.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
}

TEST_F(NotATerminal, OtherPathsRefused) {
    EXPECT_EQ(OpenError("/dev/null"), "SetCommState function failed (win error code: 25)");
    EXPECT_EQ(OpenError(dir_ + "/missing"), "Unable to open com port (win error code: 2)");
    const std::string folder = OpenError(dir_);
    EXPECT_TRUE(folder.rfind("Unable to open com port (win error code: ", 0) == 0 ||
                folder.rfind("SetCommState function failed (win error code: ", 0) == 0)
        << folder;
}

TEST(ExclusiveUse, SecondOpenRefusedFirstKeepsLine) {
    Pty pty;
    {
        ComPort first;
        first.SetPort(pty.path());
        first.PortOpen();

        ComPort second;
        second.SetPort(pty.path());
        try {
            second.PortOpen();
            FAIL() << "the same device opened twice";
        } catch (const SerialError& e) {
            EXPECT_EQ(std::string(e.what()),
                      "Unable to open com port (win error code: " + std::to_string(e.code()) + ")");
            EXPECT_NE(e.code(), 0);
        }
        EXPECT_FALSE(second.Connected());

        // The refused opener left the holder's exclusive use and line alone.
        int excl = 0;
        ASSERT_EQ(::ioctl(pty.slave(), TIOCGEXCL, &excl), 0);
        EXPECT_EQ(excl, 1);
        first.PortWrite({0x09});
        EXPECT_EQ(pty.Receive(1), std::vector<std::uint8_t>{0x09});
    }
    // Closed by the destructor: the terminal is free for the next opener.
    int excl = 1;
    ASSERT_EQ(::ioctl(pty.slave(), TIOCGEXCL, &excl), 0);
    EXPECT_EQ(excl, 0);
    ComPort again;
    again.SetPort(pty.path());
    EXPECT_NO_THROW(again.PortOpen());
    EXPECT_TRUE(again.Connected());
}

// Every byte value goes through unchanged both ways: no CR/LF translation, no
// XON/XOFF, no signal characters, no stripping of the eighth bit.
TEST(RawLine, BytesPassUnchanged) {
    Pty pty;
    ComPort port;
    port.SetPort(pty.path());
    port.PortOpen();

    const std::vector<std::uint8_t> out = {0x0A, 0x0D, 0x11, 0x13, 0x03, 0x1A,
                                           0x7F, 0xFF, 0x00, 0x55, 0x8C, 0x04};
    port.PortWrite(out);
    EXPECT_EQ(pty.Receive(out.size()), out);

    const std::vector<std::uint8_t> in = {0x0D, 0x0A, 0x13, 0x11, 0x03, 0x1C,
                                          0x7F, 0xFF, 0x00, 0x15, 0x17, 0x04};
    pty.Send(in);
    std::vector<std::uint8_t> got;
    ASSERT_TRUE(test::WaitUntil([&] {
        std::uint8_t buf[64];
        const std::size_t n = port.PortRead(buf, sizeof buf);
        got.insert(got.end(), buf, buf + n);
        return got.size() >= in.size();
    }));
    EXPECT_EQ(got, in);
}

// A write that cannot get out (nobody drains the line) gives up at its bound
// without an error, as the line's write time-out does.
TEST(RawLine, BlockedWriteReturnsWithoutError) {
    Pty pty;
    ComPort port;
    port.SetPort(pty.path());
    port.PortOpen();
    // Fill the way to the master through the test's own descriptor.
    ::fcntl(pty.slave(), F_SETFL, ::fcntl(pty.slave(), F_GETFL) | O_NONBLOCK);
    // until the terminal stops offering room for a while.
    const std::vector<std::uint8_t> chunk(4096, 0xAA);
    for (;;) {
        const ssize_t n = ::write(pty.slave(), chunk.data(), chunk.size());
        if (n >= 0) continue;
        ASSERT_EQ(errno, EAGAIN);
        pollfd p{pty.slave(), POLLOUT, 0};
        if (::poll(&p, 1, 200) == 0) break;
    }
    auto done = std::async(std::launch::async, [&] { port.PortWrite({0x01, 0x02, 0x03}); });
    ASSERT_EQ(done.wait_for(test::kHangGuard), std::future_status::ready);
    EXPECT_NO_THROW(done.get());
}

}  // namespace
}  // namespace vpdiag
