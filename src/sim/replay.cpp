#include "sim/replay.h"

#include <algorithm>
#include <optional>
#include <string>

namespace vpsim {

namespace {

using vpdiag::trace::Kind;
using vpdiag::trace::Record;

struct ReplayStopped {};

// A byte that the tester polls for (a counter, a complement) is stamped when
// a read finds it, and the reads are 1 ms apart: it came up to that much
// earlier. The tester at the desk adds its own wait again, so the byte goes
// out that much sooner, or a complement that came late in its poll would
// come after it.
constexpr std::int64_t kPollStepUs = 1000;

std::chrono::microseconds Since(std::int64_t us, std::int64_t ref) {
    return std::chrono::microseconds(std::max<std::int64_t>(0, us - ref));
}

class Replayer {
  public:
    Replayer(UnitLine& line, const ReplayOptions& options, std::stop_token st,
             ReplayProgress* progress, Trace note)
        : line_(line),
          options_(options),
          st_(std::move(st)),
          progress_(progress),
          note_(std::move(note)) {}

    void Run(const ReplayScript& script) {
        try {
            // A dialogue the tester abandons (nobody there yet, or it fell
            // silent, or woke the unit anew) is played again from its start
            // at the next one, not skipped: otherwise a replay started before
            // the tester would spend its dialogues on an empty line.
            for (std::size_t i = 0; i < script.dialogues.size();) {
                const ReplayDialogue& d = script.dialogues[i];
                const Clock::time_point anchor = Begin(d);
                Note("dialogue " + std::to_string(i + 1) + " of " +
                     std::to_string(script.dialogues.size()));
                if (Play(d, anchor)) {
                    if (progress_) ++progress_->dialogues;
                    ++i;
                } else {
                    if (progress_) ++progress_->given_up;
                    Note("dialogue " + std::to_string(i + 1) + " abandoned: played again");
                }
            }
            Note("replay done");
            for (;;)
                if (line_.Next(Clock::now() + std::chrono::seconds(1), st_).kind ==
                    LineEvent::Kind::kStopped)
                    return;
        } catch (const ReplayStopped&) {
        }
    }

  private:
    void Note(const std::string& text) {
        if (note_) note_(text);
    }

    LineEvent NextEvent(Clock::time_point deadline) {
        LineEvent ev = line_.Next(deadline, st_);
        if (ev.kind == LineEvent::Kind::kStopped) throw ReplayStopped{};
        if (ev.kind != LineEvent::Kind::kByte && ev.kind != LineEvent::Kind::kTimeout)
            wake_.Feed(ev);
        return ev;
    }

    // When the dialogue begins: the tester's wake-up, or a quiet spell on a
    // line that carries no breaks.
    Clock::time_point Begin(const ReplayDialogue& d) {
        if (line_.SeesBreaks()) {
            if (!d.wakeUp) return Clock::now();
            while (!wake_.Woken()) NextEvent(Clock::now() + std::chrono::seconds(1));
            wake_.Consume();
            return wake_.ReleaseAt();
        }
        // Nobody to play to until a tester has the line open.
        while (!line_.TesterPresent()) NextEvent(Clock::now() + std::chrono::milliseconds(50));
        Clock::time_point lastHeard = Clock::now();
        for (;;) {
            const LineEvent ev = NextEvent(lastHeard + options_.autoSyncQuiet);
            if (ev.kind == LineEvent::Kind::kByte) lastHeard = ev.at;
            if (Clock::now() >= lastHeard + options_.autoSyncQuiet) return Clock::now();
        }
    }

    // False when the tester fell silent or woke the unit anew before the end.
    bool Play(const ReplayDialogue& d, Clock::time_point anchor) {
        std::vector<Clock::time_point> tester;
        Clock::time_point lastUnit = anchor;
        for (const ReplayStep& step : d.steps) {
            while (tester.size() < step.afterTesterBytes) {
                const LineEvent ev = NextEvent(Clock::now() + options_.silenceTimeout);
                if (ev.kind == LineEvent::Kind::kByte) tester.push_back(ev.at);
                if (ev.kind == LineEvent::Kind::kTimeout) {
                    Note("the tester fell silent after " + std::to_string(tester.size()) +
                         " bytes; the trace has " + std::to_string(step.afterTesterBytes));
                    return false;
                }
                if (wake_.Woken()) {
                    Note("woken again before the dialogue's end");
                    return false;
                }
            }
            Clock::time_point ref =
                step.afterTesterBytes ? tester[step.afterTesterBytes - 1] : anchor;
            if (step.echo && !options_.playEchoes) continue;
            if (!step.echo) ref = std::max(ref, lastUnit);
            const Clock::time_point at = ref + step.delay;
            if (Clock::now() < at) line_.Idle(at, st_);
            if (st_.stop_requested()) throw ReplayStopped{};
            line_.Put(step.byte);
            if (!step.echo) {
                lastUnit = Clock::now();
                if (progress_) ++progress_->unitBytes;
            }
        }
        return true;
    }

    UnitLine& line_;
    const ReplayOptions& options_;
    std::stop_token st_;
    ReplayProgress* progress_;
    Trace note_;
    WakeDetector wake_;
};

}  // namespace

std::size_t ReplayScript::UnitSteps() const {
    std::size_t n = 0;
    for (const ReplayDialogue& d : dialogues)
        n += static_cast<std::size_t>(std::count_if(d.steps.begin(), d.steps.end(),
                                                    [](const ReplayStep& s) { return !s.echo; }));
    return n;
}

ReplayScript BuildReplayScript(const std::vector<Record>& records) {
    ReplayScript script;
    ReplayDialogue current;  // before the first wake-up: bytes the unit offered by itself
    std::int64_t anchorUs = 0;
    std::vector<std::int64_t> tester;
    std::int64_t lastUnitUs = 0;
    bool released = false;  // the line released; a purge makes it a wake-up
    std::int64_t releasedUs = 0;

    auto close = [&] {
        current.testerBytes = static_cast<unsigned>(tester.size());
        if (!current.steps.empty() || current.wakeUp)
            script.dialogues.push_back(std::move(current));
        current = ReplayDialogue{};
    };
    auto step = [&](const Record& r, bool echo) {
        std::int64_t ref = tester.empty() ? anchorUs : tester.back();
        if (!echo) ref = std::max(ref, lastUnitUs);
        const bool polled = r.kind == Kind::kCounter || r.kind == Kind::kComplement;
        current.steps.push_back({static_cast<unsigned>(tester.size()),
                                 Since(r.us - (polled ? kPollStepUs : 0), ref), r.byte, echo});
        if (!echo) lastUnitUs = r.us;
    };

    // After a hole in the trace (records the writer lost) the dialogue cannot
    // be told: what comes next is not spliced onto what came before, and is
    // skipped up to the next wake-up.
    bool inHole = false;
    for (const Record& r : records) {
        if (r.kind == Kind::kDropped) {
            close();
            inHole = true;
            continue;
        }
        if (inHole && r.kind != Kind::kBreakOn && r.kind != Kind::kBreakOff &&
            r.kind != Kind::kPurge)
            continue;
        switch (r.kind) {
            case Kind::kBreakOn:
                released = false;
                break;
            case Kind::kBreakOff:
                released = true;
                releasedUs = r.us;
                break;
            case Kind::kPurge:
                if (released) {
                    if (inHole) current = ReplayDialogue{};
                    inHole = false;
                    close();
                    current.wakeUp = true;
                    anchorUs = lastUnitUs = releasedUs;
                    tester.clear();
                    released = false;
                }
                break;
            case Kind::kTesterByte:
                tester.push_back(r.us);
                break;
            case Kind::kUnitByte:
            case Kind::kCounter:
            case Kind::kComplement:
                step(r, false);
                break;
            case Kind::kEcho:
                step(r, true);
                break;
            default:
                break;
        }
    }
    close();
    return script;
}

void RunReplay(UnitLine& line, const ReplayScript& script, const ReplayOptions& options,
               std::stop_token st, ReplayProgress* progress, Trace note) {
    Replayer(line, options, std::move(st), progress, std::move(note)).Run(script);
}

}  // namespace vpsim
