// A field failure at the desk: the real link is traced against the simulated
// unit through identification, a fault read and a clear; the trace file is
// then replayed by the replay unit against a fresh link, which must show the
// same screen and read the same bytes.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <thread>

#include "port/pollable_transport.h"
#include "session/session.h"
#include "sim/demo_transport.h"
#include "sim/replay.h"
#include "sim/sim_line.h"
#include "support/recording_display.h"
#include "support/wait_until.h"
#include "trace/format.h"
#include "trace/writer.h"

namespace vpdiag::testing {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// The replay unit behind the port, on the same in-process line as the demo.
class ReplayTransport : public PollableTransport {
  public:
    ReplayTransport(const vpsim::ReplayScript& script, vpsim::ReplayProgress& progress)
        : thread_([this, &script, &progress](std::stop_token st) {
              vpsim::RunReplay(line_, script, {}, st, &progress);
          }) {}
    int RxFd() const override { return line_.TesterRxFd(); }
    std::size_t BytesWaiting() override { return line_.TesterBytesWaiting(); }
    std::size_t Read(std::uint8_t* buf, std::size_t n) override { return line_.TesterRead(buf, n); }
    void Write(const std::uint8_t* buf, std::size_t n) override { line_.TesterWrite(buf, n); }
    void Purge(bool input, bool) override {
        if (input) line_.TesterPurgeInput();
    }
    void Break(bool on) override { line_.TesterBreak(on); }

  private:
    vpsim::SimLine line_;
    std::jthread thread_;  // last: stopped before the line goes
};

// What the mechanic saw.
struct Screen {
    std::map<Control, std::string> ident;
    std::set<int> faultsRead;
    std::map<int, std::string> hints;
    std::set<int> faultsAfterClear;
    std::vector<std::string> memo2;
};

// One tester: the link on the port's event thread, traced into `folder`.
class TracedTester {
  public:
    TracedTester(TransportFactory factory, const fs::path& folder)
        : recorder_(Options(folder)),
          session_(ui_, SystemClock(), std::move(factory), SessionOptions(recorder_)),
          st_(session_.State()) {
        recorder_.Start();
        st_.PendingBlock.Set(kTitleAck);  // as at start-up
        session_.OpenPortNamed("Demo");
        st_.SyncWindow.SetCount(3);
    }
    ~TracedTester() { Close(); }
    fs::path Close() {
        if (session_.Port().Connected()) session_.ClosePort();
        recorder_.Stop();
        return recorder_.TraceWriter().File();
    }

    void Start() {
        session_.StartCommunication();
        ASSERT_TRUE(WaitUntil([&] { return !st_.IdentPhase; }));
        for (Control c : {Control::Or_name, Control::Id, Control::S_n, Control::Id_b})
            screen.ident[c] = ui_.Text(c);
    }
    // "Check for errors", then the display's timer as the window runs it.
    void CheckForErrors() {
        session_.CheckForErrors();
        ASSERT_TRUE(WaitUntil([&] { return ui_.TimerOn(Timer::Timer2); }));
        session_.FaultDisplayTick();
        screen.faultsRead = ui_.VisibleFaultCodes();
        for (int code : screen.faultsRead)
            screen.hints[code] = ui_.Hint(*FaultButton(static_cast<std::uint8_t>(code)));
    }
    void ClearErrors() { session_.ClearErrors(); }
    bool ClearSent() {
        return WaitUntil([&] { return !st_.ClearRequest; });
    }
    void Finish() {
        screen.faultsAfterClear = ui_.VisibleFaultCodes();
        screen.memo2 = ui_.Memo2History();
    }

    RecordingDisplay ui_;
    Screen screen;

  private:
    static Session::Options SessionOptions(trace::Recorder& recorder) {
        Session::Options o;
        o.trace = &recorder.TraceSink();
        return o;
    }
    static trace::WriterOptions Options(const fs::path& folder) {
        trace::WriterOptions o;
        o.folder = folder;
        o.port = "Demo";
        return o;
    }
    trace::Recorder recorder_;
    Session session_;

  public:
    SharedState& st_;
};

// The counter of the tester's block that carried `title`.
std::optional<std::uint8_t> CounterOfRequest(const std::vector<trace::Record>& records,
                                             std::uint8_t title) {
    std::uint8_t counter = 0;
    for (const trace::Record& r : records) {
        if (r.kind != trace::Kind::kTesterByte || (r.flags & trace::kAnswer)) continue;
        if (r.role == trace::Role::kCounter) counter = r.byte;
        if (r.role == trace::Role::kTitle && r.byte == title) return counter;
    }
    return std::nullopt;
}

// The bytes of the unit's blocks as the tester took them, in order. The
// complements are left out: one that came at the very end of its poll in the
// field may miss it at the desk, which changes no block.
std::vector<std::uint8_t> UnitBlockBytes(const std::vector<trace::Record>& records) {
    std::vector<std::uint8_t> bytes;
    for (const trace::Record& r : records)
        if ((r.kind == trace::Kind::kUnitByte && r.role != trace::Role::kNone) ||
            r.kind == trace::Kind::kCounter)
            bytes.push_back(r.byte);
    return bytes;
}

// The marked lines of a trace file, to tell why two dialogues parted.
std::string Anomalies(const fs::path& file) {
    std::ifstream in(file);
    std::string marked;
    for (std::string line; std::getline(in, line);)
        if (line.find('!') != std::string::npos) marked += line + "\n";
    return marked;
}

class ReplayEndToEndTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char tmpl[] = "/tmp/vpdiag-replay-test-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override {
        if (HasFailure())
            std::printf("traces kept in %s\n", dir_.c_str());  // to see where the two parted
        else
            fs::remove_all(dir_);
    }
    fs::path dir_;
};

TEST_F(ReplayEndToEndTest, ReplayedTraceShowsTheSameScreen) {
    // The field: the demo unit with its identification and three faults.
    auto log = std::make_shared<vpsim::UnitLog>();
    Screen field;
    fs::path traceFile;
    {
        TracedTester t(DemoAwareTransportFactory(vpsim::DemoScenario(), log), dir_ / "field");
        ASSERT_NO_FATAL_FAILURE(t.Start());
        ASSERT_NO_FATAL_FAILURE(t.CheckForErrors());
        t.ClearErrors();
        ASSERT_TRUE(t.ClearSent());
        ASSERT_TRUE(log->WaitFor([](const auto& s) { return s.faultClears == 1; }, 20s));
        ASSERT_TRUE(WaitUntil([&] { return t.ui_.VisibleFaultCodes().empty(); }));
        // A few acknowledge blocks after the clear, then the port closes.
        ASSERT_TRUE(log->WaitForTesterBlocks(log->TesterBlocks().size() + 3, 20s));
        t.Finish();
        field = t.screen;
        traceFile = t.Close();
    }
    ASSERT_EQ(field.faultsRead, (std::set<int>{0x52, 0x57, 0x5A}));  // the demo's, as a check
    EXPECT_TRUE(field.faultsAfterClear.empty());

    // The desk: the trace file alone drives the unit's side.
    const trace::ParsedTrace parsed = trace::ParseFile(traceFile);
    const vpsim::ReplayScript script = vpsim::BuildReplayScript(parsed.records);
    const auto readCounter = CounterOfRequest(parsed.records, kTitleReadFaults);
    const auto clearCounter = CounterOfRequest(parsed.records, kTitleClearFaults);
    ASSERT_TRUE(readCounter && clearCounter);

    vpsim::ReplayProgress progress;
    TracedTester desk([&](const std::string&,
                          Clock&) { return std::make_unique<ReplayTransport>(script, progress); },
                      dir_ / "desk");
    ASSERT_NO_FATAL_FAILURE(desk.Start());
    // The mechanic's presses go out in the same tester blocks as in the field:
    // pressed while the block before is being sent, the request waits for the next.
    const auto pressDuring = [&](std::uint8_t requestCounter) {
        const std::uint8_t before = static_cast<std::uint8_t>(requestCounter - 2);
        return WaitUntil([&] { return desk.st_.BlockCounter == before; });
    };
    ASSERT_TRUE(pressDuring(*readCounter));
    ASSERT_NO_FATAL_FAILURE(desk.CheckForErrors());
    ASSERT_TRUE(pressDuring(*clearCounter));
    desk.ClearErrors();
    ASSERT_TRUE(desk.ClearSent());
    ASSERT_TRUE(WaitUntil([&] { return progress.unitBytes == script.UnitSteps(); }));
    ASSERT_TRUE(WaitUntil([&] { return !desk.st_.TesterTurn; }));
    desk.Finish();
    const fs::path deskTrace = desk.Close();

    EXPECT_EQ(desk.screen.ident, field.ident);
    EXPECT_EQ(desk.screen.faultsRead, field.faultsRead);
    EXPECT_EQ(desk.screen.hints, field.hints);
    EXPECT_EQ(desk.screen.faultsAfterClear, field.faultsAfterClear);
    EXPECT_EQ(desk.screen.memo2, field.memo2);
    EXPECT_EQ(progress.given_up, 0u);
    // Not just the same screen: the tester took the same blocks from the unit.
    EXPECT_EQ(UnitBlockBytes(trace::ParseFile(deskTrace).records), UnitBlockBytes(parsed.records))
        << "field:\n"
        << Anomalies(traceFile) << "desk:\n"
        << Anomalies(deskTrace);
}

}  // namespace
}  // namespace vpdiag::testing
