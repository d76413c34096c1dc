/*
 * Plays one input against a session on a scripted line, and checks displayed text for UTF-8. A
 * single read position serves the start state, the operations, the received bytes and the unit's
 * answers, so each answer taken during a write shifts what the following bytes mean.
 */
#include "fuzz/link_input.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "clock/virtual_clock.h"
#include "session/session.h"
#include "support/scripted_line.h"

namespace vpdiag::fuzz {

namespace {

class Input {
  public:
    Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool Empty() const { return pos_ >= size_; }
    // Past the end this gives 0, so an escape as the last byte answers 0x00.
    std::uint8_t Next() { return pos_ < size_ ? data_[pos_++] : 0; }

  private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

}  // namespace

bool ContractDisplay::IsUtf8(const std::string& text) {
    // Well-formed UTF-8: no stray continuation byte, no overlong form, no
    // surrogate, nothing above U+10FFFF, no sequence cut short.
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    while (p < end) {
        const unsigned char c = *p;
        int more;
        // Narrowing this range refuses overlong forms, surrogates and values above U+10FFFF
        // without decoding: ED A0 80 would be U+D800, but after ED the limit is 9F.
        unsigned char lo = 0x80, hi = 0xBF;  // range of the first continuation byte
        if (c < 0x80) {
            more = 0;
        } else if (c >= 0xC2 && c <= 0xDF) {
            more = 1;
        } else if (c >= 0xE0 && c <= 0xEF) {
            more = 2;
            if (c == 0xE0) lo = 0xA0;
            if (c == 0xED) hi = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            more = 3;
            if (c == 0xF0) lo = 0x90;
            if (c == 0xF4) hi = 0x8F;
        } else {
            return false;
        }
        // The count left includes the lead byte: a final D0 has 1 left and needs 1 more, so it is
        // refused before p[1] is read.
        if (end - p <= more) return false;
        for (int i = 1; i <= more; ++i) {
            const unsigned char b = p[i];
            if (i == 1 ? (b < lo || b > hi) : (b < 0x80 || b > 0xBF)) return false;
        }
        p += more + 1;
    }
    return true;
}

void ContractDisplay::Check(const std::string& text) {
    if (IsUtf8(text)) return;
    std::fprintf(stderr, "display text is not UTF-8: \"%s\"\n", text.c_str());
    std::abort();
}

void RunLinkInput(const std::uint8_t* data, std::size_t size, Display& ui) {
    Input in(data, size);

    // Virtual time: the link's waits cost nothing.
    VirtualClock clock;
    auto line = std::make_shared<testing::ScriptedLine>(&clock);
    // The line is captured by reference, as a shared pointer copied into its own callback would
    // keep it alive for good.
    line->onWrite = [&](std::uint8_t) {
        if (in.Empty()) return;
        std::uint8_t answer = in.Next();
        if (answer == kSilence) return;
        if (answer == kEscape) answer = in.Next();
        line->Push(answer);
    };
    Session session(ui, clock, testing::ScriptedFactory(line), Session::Options::DrivenByCaller());
    session.Start("scripted");
    SharedState& st = session.State();

    // The state the input starts from, on top of the start-up's.
    const std::uint8_t start = in.Next();
    st.Linked = start & 1;
    st.IdentPhase = start & 2;
    st.WatchdogArm = start & 4;
    // Bits 0 to 2 are the flags and the rest the counter: 0x0B sets Linked and IdentPhase, leaves
    // WatchdogArm off and gives counter 0x08.
    st.BlockCounter = static_cast<std::uint8_t>(start & 0xF8);

    while (!in.Empty()) {
        const std::uint8_t op = in.Next();
        switch (op & 7) {
            case kOpCheckForErrors:
                session.CheckForErrors();
                break;
            case kOpClear:
                session.ClearErrors();
                break;
            case kOpTicks:
                session.WatchdogTick();
                session.FaultDisplayTick();
                // The high four bits pick the entry, 0x4F to 0x5E: op 0x27 shows 0x51.
                session.ShowFault(static_cast<std::uint8_t>(0x4F + (op >> 4)));
                break;
            default: {
                // For example, op 0x10 gives 2 % 3 + 1 = 3 bytes, or fewer if the input ends
                // first.
                const int n = (op >> 3) % 3 + 1;
                for (int i = 0; i < n && !in.Empty(); ++i) line->Push(in.Next());
                const std::size_t waiting = line->Waiting();
                if (waiting) session.ReceiveEvent(waiting);
            }
        }
    }
    session.ClosePort();
}

}  // namespace vpdiag::fuzz
