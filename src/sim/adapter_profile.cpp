/*
 * Holds a fixed table of adapter behaviours and works out what a tester receives, and puts on the
 * line, through one of them. FromLine gives a byte its due time and queues it; TakeDue hands over
 * the front of the queue as time passes. Due times never fall along the queue, so looking at the
 * front is enough. Break turns a request into line edges and can feed a 0x00 through the same
 * queue.
 */
#include "sim/adapter_profile.h"

#include <algorithm>
#include <array>

namespace vpsim {

using namespace std::chrono_literals;

namespace {

AdapterProfile Make(std::string_view name, std::string_view description) {
    AdapterProfile p;
    p.name = name;
    p.description = description;
    return p;
}

std::array<AdapterProfile, 7> MakeProfiles() {
    std::array<AdapterProfile, 7> all{
        Make("ideal", "every byte at once, every break honoured"),
        Make("ftdi", "FTDI with its 16 ms latency timer, 62-byte packets"),
        Make("ftdi-1ms", "FTDI with a 1 ms latency timer"),
        Make("ch340", "CH340: any break about 196 ms long; 9615 baud"),
        Make("no-break", "breaks accepted, nothing on the line: the unit never wakes"),
        Make("break-nul", "a 0x00 read back after each break"),
        Make("no-power", "no +12 V on pin 7: no echo, no unit"),
    };
    // The indices follow the order of the list above, so an entry moved or inserted there shifts
    // these settings to another profile. IdealAdapter relies on index 0 as well.
    all[1].latencyTimer = 16ms;
    all[2].latencyTimer = 1ms;
    all[3].breaks = AdapterProfile::Breaks::kFixed;
    all[3].fixedBreak = 196ms;
    all[3].baud = 9615;
    all[4].breaks = AdapterProfile::Breaks::kNone;
    all[5].nulAfterBreak = true;
    all[6].powered = false;
    return all;
}

// Built on the first call and kept until the program ends, so pointers and references into the
// table stay valid, the one kept by an AdapterSide included.
const std::array<AdapterProfile, 7>& Profiles() {
    static const std::array<AdapterProfile, 7> all = MakeProfiles();
    return all;
}

}  // namespace

std::span<const AdapterProfile> AdapterProfiles() { return Profiles(); }
const AdapterProfile& IdealAdapter() { return Profiles()[0]; }

const AdapterProfile* FindAdapterProfile(std::string_view name) {
    for (const AdapterProfile& p : Profiles())
        if (p.name == name) return &p;
    return nullptr;
}

std::string AdapterProfileNames() {
    std::string s;
    for (const AdapterProfile& p : Profiles()) {
        if (!s.empty()) s += ", ";
        s += p.name;
    }
    return s;
}

AdapterSide::AdapterSide(const AdapterProfile& profile, Clock::time_point opened)
    : profile_(&profile), phase_(opened) {}

// Gives the first tick strictly after `at`: with the phase at 0 and a 16 ms period, 5 ms gives 16
// ms and 16 ms gives 32 ms. The period must not be zero; FromLine returns early in that case.
AdapterSide::Clock::time_point AdapterSide::NextTick(Clock::time_point at) const {
    const auto period = Clock::duration(profile_->latencyTimer);
    if (at < phase_) return phase_ + period;
    return phase_ + ((at - phase_) / period + 1) * period;
}

void AdapterSide::FromLine(std::uint8_t b, Clock::time_point at) {
    if (!profile_->powered) return;
    at = std::max(at, lastAt_);  // the line keeps its order
    lastAt_ = at;
    if (profile_->latencyTimer.count() == 0) {
        held_.push_back({b, at});
        return;
    }
    const auto tick = NextTick(at);
    // The timer restarts with every packet, the status-only ones included:
    // the ticks before this byte went by empty.
    if (packet_ == 0 || tick != packetDue_) {
        packet_ = 0;
        packetDue_ = tick;
    }
    held_.push_back({b, packetDue_});
    // With ticks counted from 0 at 16 ms, a 62nd byte at 10 ms makes the whole packet due at 10 ms
    // instead of 16 ms, and the next tick falls at 26 ms.
    if (++packet_ < profile_->packetBytes) return;
    // A full packet goes at once, and the timer starts again from it.
    for (auto it = held_.rbegin(); it != held_.rend() && it->due == packetDue_; ++it) it->due = at;
    phase_ = at;
    packet_ = 0;
}

void AdapterSide::TakeDue(Clock::time_point now, std::vector<std::uint8_t>& out) {
    while (!held_.empty() && held_.front().due <= now) {
        out.push_back(held_.front().byte);
        held_.pop_front();
    }
    // Bytes already handed over must not count towards the next full packet.
    if (held_.empty()) packet_ = 0;
}

std::optional<AdapterSide::Clock::time_point> AdapterSide::NextDue() const {
    if (held_.empty()) return std::nullopt;
    return held_.front().due;
}

// The timer's phase, the last arrival time and the break state are kept, so a purge does not
// restart the timer.
void AdapterSide::Purge() {
    held_.clear();
    packet_ = 0;
}

std::vector<AdapterSide::Edge> AdapterSide::Break(bool on, Clock::time_point now) {
    std::vector<Edge> edges;
    switch (profile_->breaks) {
        case AdapterProfile::Breaks::kNone:
            return edges;
        case AdapterProfile::Breaks::kFixed:
            // One slow NUL: the line is low for its fixed time from the
            // request; the release request finds it over already.
            if (!on) return edges;
            edges.push_back({true, now});
            edges.push_back({false, now + Clock::duration(profile_->fixedBreak)});
            break;
        case AdapterProfile::Breaks::kReal:
            if (on == low_) return edges;
            low_ = on;
            edges.push_back({on, now});
            break;
    }
    // The tester's own receiver sees the line low and reads a 0x00 as it
    // comes back.
    if (profile_->nulAfterBreak && !edges.back().low) FromLine(0x00, edges.back().at);
    return edges;
}

}  // namespace vpsim
