// The adapter pulled out mid-dialogue and plugged back in under the same
// name, under Wine: the session on COM1 of the private prefix, whose link
// leads to vpdiag-sim's pseudo-terminal. scripts/wine-replug.sh plays the
// user's hand: it takes the unit's pseudo-terminal away when the test asks
// (the file "pull" in VPDIAG_REPLUG_DIR), then puts a new one behind COM1
// and says so (the file "plugged"). One press of "Start communication"
// links again, without the port being chosen again.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "session/session.h"
#include "support/recording_display.h"
#include "support/wait_until.h"

namespace vpdiag::testing {
namespace {

std::wstring Folder() {
    const char* dir = std::getenv("VPDIAG_REPLUG_DIR");
    return dir ? std::wstring(dir, dir + std::strlen(dir)) : std::wstring();
}

void Touch(const std::wstring& path) {
    const HANDLE h =
        ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    ::CloseHandle(h);
}

bool Exists(const std::wstring& path) {
    return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

TEST(Replug, OneStartLinksAgainOnTheSamePort) {
    const std::wstring dir = Folder();
    ASSERT_FALSE(dir.empty()) << "VPDIAG_REPLUG_DIR names the folder shared with the script";
    RecordingDisplay ui;
    Session::Options options;
    options.realtime = true;
    Session session(ui, SystemClock(), {}, options);
    session.Start("COM1");
    session.StartCommunication();
    ASSERT_TRUE(WaitUntil([&] { return session.State().Linked && !session.State().IdentPhase; }))
        << "first dialogue";
    const std::string bosch = ui.Text(Control::Id_b);
    EXPECT_FALSE(bosch.empty());
    std::printf("scheduling: %s\n", RealtimeGrantName(session.Realtime().grant));

    // Pulled out mid-dialogue.
    Touch(dir + L"\\pull");
    ASSERT_TRUE(
        WaitUntil([&] { return session.Status().state == LinkStatus::State::kAdapterLost; }));
    EXPECT_EQ(session.Status().problem, LinkStatus::Problem::kAdapterLost);
    EXPECT_TRUE(session.Port().Lost());
    EXPECT_FALSE(session.State().Linked);

    // Plugged back in behind the same name.
    ASSERT_TRUE(WaitUntil([&] { return Exists(dir + L"\\plugged"); }));
    ui.SetText(Control::Id_b, "");
    ASSERT_NO_THROW(session.StartCommunication());
    EXPECT_FALSE(session.Port().Lost());
    EXPECT_EQ(session.Port().Port(), "COM1");
    ASSERT_TRUE(WaitUntil([&] { return session.State().Linked && !session.State().IdentPhase; }))
        << "second dialogue";
    EXPECT_EQ(ui.Text(Control::Id_b), bosch);
    EXPECT_EQ(session.Status().state, LinkStatus::State::kLinked);
    session.ClosePort();
}

}  // namespace
}  // namespace vpdiag::testing
