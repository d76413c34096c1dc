// USB K-line adapters as the tester meets them: the same simulated line with
// the behaviours of real cables on the tester's side. One model for every
// line that carries the simulated unit (the in-process line of the demo and
// the tests, the pseudo-terminal of vpdiag-sim) and for the tests' scripted
// line.
//
// What the profiles model:
//   - an FTDI chip's latency timer: received bytes wait in the chip until 62
//     have gathered or the timer runs out; it restarts after every packet
//     (with nothing to send the chip sends a status packet each time), so a
//     lone byte reaches the tester up to one timer period late;
//   - a CH340 whose break is one NUL at a low rate: about 196 ms of break,
//     however long the tester asked for; its 9615 baud are 0.16 % off 9600,
//     well inside what a UART takes, so bytes pass unchanged;
//   - a cable whose break requests are accepted and do nothing;
//   - an FTDI that reads its own break back as a 0x00 byte;
//   - a cable without +12 V on pin 7: no echo, and no unit.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vpsim {

struct AdapterProfile {
    enum class Breaks {
        kReal,   // the line is low from the request to its release
        kFixed,  // any request gives `fixedBreak` of low, whatever was asked
        kNone,   // requests are accepted; the line stays high
    };
    std::string_view name;
    std::string_view description;
    // 0: every byte reaches the tester as it arrives.
    std::chrono::milliseconds latencyTimer{0};
    std::size_t packetBytes = 62;  // a full packet goes at once
    Breaks breaks = Breaks::kReal;
    std::chrono::milliseconds fixedBreak{0};
    bool nulAfterBreak = false;  // the tester reads 0x00 when a break ends
    bool powered = true;         // false: no echo, nothing to or from the unit
    unsigned baud = 9600;

    bool Ideal() const {
        return latencyTimer.count() == 0 && breaks == Breaks::kReal && !nulAfterBreak && powered;
    }
};

// Every profile, the ideal line first.
std::span<const AdapterProfile> AdapterProfiles();
const AdapterProfile& IdealAdapter();
// The profile of that name; none for an unknown name.
const AdapterProfile* FindAdapterProfile(std::string_view name);
// "ideal, ftdi, ..." for usage texts.
std::string AdapterProfileNames();

// The tester's side of one adapter: when each byte on the line reaches the
// tester, and what the tester's break requests do on the line.
class AdapterSide {
  public:
    using Clock = std::chrono::steady_clock;

    // `opened`: the moment the tester opened the port (the latency timer's
    // first period starts there).
    explicit AdapterSide(const AdapterProfile& profile, Clock::time_point opened = {});

    const AdapterProfile& Profile() const { return *profile_; }

    // A byte on the line (the echo of the tester's own, or the unit's) that
    // reached the chip at `at`: queued for the tester. Bytes come in order; an
    // unpowered adapter drops them.
    void FromLine(std::uint8_t b, Clock::time_point at);
    // The bytes due by `now`, in order, appended to `out`.
    void TakeDue(Clock::time_point now, std::vector<std::uint8_t>& out);
    // When the next held byte is due; none when nothing is held.
    std::optional<Clock::time_point> NextDue() const;
    bool Holding() const { return !held_.empty(); }
    // The tester purges its input: the chip's buffer goes too.
    void Purge();

    // What a break request of the tester does on the line: the edges the
    // unit sees (none, or the line going low and coming back).
    struct Edge {
        bool low;
        Clock::time_point at;
    };
    std::vector<Edge> Break(bool on, Clock::time_point now);

  private:
    Clock::time_point NextTick(Clock::time_point at) const;

    const AdapterProfile* profile_;
    Clock::time_point phase_;  // the latency timer's last start
    struct Held {
        std::uint8_t byte;
        Clock::time_point due;
    };
    std::deque<Held> held_;
    std::size_t packet_ = 0;  // bytes in the packet being gathered
    Clock::time_point packetDue_{};
    bool low_ = false;
    Clock::time_point lastAt_{};
};

}  // namespace vpsim
