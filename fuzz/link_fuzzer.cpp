// Feeds arbitrary unit byte streams to the link as receive events, with the
// window's requests and timer ticks mixed in. Every call must return, and no
// sanitizer may report.
//
// Input: the first byte picks the start state; then a sequence of operations.
// Each byte the tester writes is echoed; the unit's answer to it is the next
// input byte when that is 0x40 or above, silence otherwise.
#include <cstddef>
#include <cstdint>

#include "clock/virtual_clock.h"
#include "diagnosis/requests.h"
#include "faults/fault_collection.h"
#include "kline/line.h"
#include "session/session.h"
#include "support/recording_display.h"
#include "support/scripted_line.h"

namespace {

class Input {
  public:
    Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool Empty() const { return pos_ >= size_; }
    std::uint8_t Next() { return pos_ < size_ ? data_[pos_++] : 0; }

  private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vpdiag;
    if (size == 0 || size > 512) return -1;
    Input in(data, size);

    // Virtual time: the link's waits cost nothing.
    VirtualClock clock;
    auto line = std::make_shared<testing::ScriptedLine>(&clock);
    line->onWrite = [&](std::uint8_t) {
        if (in.Empty()) return;
        const std::uint8_t answer = in.Next();
        if (answer >= 0x40) line->Push(answer);
    };
    testing::RecordingDisplay ui;
    Session session(ui, clock, testing::ScriptedFactory(line), Session::Options::DrivenByCaller());
    session.OpenPortNamed("scripted");
    SharedState& st = session.State();
    Link& link = session.GetLink();

    const std::uint8_t start = in.Next();
    st.PendingBlock.Set(kTitleAck);
    st.SyncWindow.SetCount(3);
    st.Linked = start & 1;
    st.IdentPhase = start & 2;
    st.WatchdogArm = start & 4;
    st.BlockCounter = static_cast<std::uint8_t>(start & 0xF8);

    while (!in.Empty()) {
        const std::uint8_t op = in.Next();
        switch (op & 7) {
            case 5:
                Button4Click(link);
                break;
            case 6:
                Button1Click(link);
                break;
            case 7:
                timer1Timer(link);
                Timer2Timer(link);
                ShowFaultText(link, static_cast<std::uint8_t>(0x4F + (op >> 4)));
                break;
            default: {
                // One receive event bringing one to three bytes.
                const int n = (op >> 3) % 3 + 1;
                for (int i = 0; i < n && !in.Empty(); ++i) line->Push(in.Next());
                const std::size_t waiting = line->Waiting();
                if (waiting) Rx(link, waiting);
            }
        }
    }
    session.ClosePort();
    return 0;
}
