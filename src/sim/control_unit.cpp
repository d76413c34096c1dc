/*
 * Plays the control unit's half of a dialogue in which the receiver confirms a block's bytes,
 * except the last, by sending back their complement. Run waits for a wake-up or a quiet line,
 * offers the synchronisation bytes, then trades blocks with the tester one for one. Exceptions
 * carry the early exits: a stop ends Run, while a break or a silent tester sends it back to
 * waiting. WakeDetector keeps its state across these rounds, so the break that cuts a dialogue
 * short can also begin the next wake-up. The scenario sets timings and deliberate line faults, and
 * the log records what happened.
 */
#include "sim/control_unit.h"

#include <algorithm>
#include <cstdio>
#include <deque>
#include <optional>
#include <utility>

namespace vpsim {

using namespace std::chrono_literals;

namespace {

// The wake-up as the unit accepts it: the tester sends 200 ms, 200 ms, 500 ms.
// A CH340 that fakes its break with one slow NUL makes both breaks about
// 196 ms long; this unit takes that too.
constexpr auto kFirstBreakMin = 150ms;
constexpr auto kSecondBreakMin = 150ms;
// The longest the line may stay high between the two breaks. After a longer pause the second break
// is taken as a new first one.
constexpr auto kReleaseMax = 1000ms;
// A serial device reports a break when it begins, not when it ends: two
// reports this far apart are the pattern, and the second break is taken to
// last as long as the tester's.
constexpr auto kMarkGapMin = 250ms;
constexpr auto kMarkGapMax = 1200ms;
constexpr auto kSecondBreakAssumed = 500ms;

struct Stopped {};      // the unit is asked to stop
struct Interrupted {};  // a break on the line ends whatever the unit was doing
struct Silence {};      // the tester stopped answering: the dialogue is over

// Two digits, a space and the terminating null fill the four characters of buf. The last space is
// cut off, so the bytes 3 and 10 give "03 0A".
std::string Hex(const std::vector<std::uint8_t>& bytes) {
    std::string s;
    char buf[4];
    for (std::uint8_t b : bytes) {
        std::snprintf(buf, sizeof buf, "%02X ", b);
        s += buf;
    }
    if (!s.empty()) s.pop_back();
    return s;
}

// The defaults make an empty acknowledgement, which is what Dialogue sends when its queue has run
// dry.
struct UnitBlock {
    std::uint8_t title = kTitleAck;
    std::vector<std::uint8_t> data;
};

// The bytes include the length in front and the end byte. endAt is the arrival of the last byte,
// from which the gap to the unit's next block is counted.
struct TesterBlock {
    std::vector<std::uint8_t> bytes;
    Clock::time_point endAt{};
};

// Keeps references to the line, the scenario and the clock, which must outlive it. The stored
// faults are its own copy, so a clear by the tester lasts over later dialogues and leaves the
// scenario untouched.
class ControlUnit {
  public:
    // A null log is replaced by a private one, so the calls on log_ need no check. lastHeard_
    // starts at the present, which makes the first offer on a line without breaks wait a full
    // quiet spell.
    ControlUnit(UnitLine& line, const Scenario& s, std::shared_ptr<UnitLog> log, std::stop_token st,
                Trace trace, vpdiag::Clock& clock)
        : clock_(clock),
          line_(line),
          s_(s),
          log_(log ? std::move(log) : std::make_shared<UnitLog>()),
          st_(std::move(st)),
          trace_(std::move(trace)),
          faults_(s.faults),
          autoSync_(line.OffersByItself()),
          lastHeard_(clock_.Now()) {
        log_->SetStoredFaults(faults_);
    }

    void Run() {
        try {
            for (;;) {
                WaitForWakeUp();
                try {
                    if (!Synchronise()) continue;
                    ++dialogue_;
                    log_->Synced();
                    Note("linked, dialogue " + std::to_string(dialogue_));
                    Dialogue();
                } catch (const Interrupted&) {
                    Note("break on the line");
                    // A break can also arrive during Synchronise, when there is no dialogue to
                    // report as dropped.
                    if (inDialogue_) log_->DialogueDropped();
                } catch (const Silence&) {
                    Note("tester silent, dialogue dropped");
                    log_->DialogueDropped();
                }
                inDialogue_ = false;
            }
        } catch (const Stopped&) {
        }
    }

  private:
    void Note(const std::string& text) {
        if (trace_) trace_(text);
    }

    // The stop check also runs when the time has already passed, so a unit that is running late
    // still notices the request.
    void SleepUntil(Clock::time_point t) {
        if (clock_.Now() < t) line_.Idle(t, st_);
        if (st_.stop_requested()) throw Stopped{};
    }

    // The unit's byte onto the line, no earlier than `notBefore` and after the
    // time it takes to go out. One wait for both: every extra sleep is one more
    // chance to be scheduled late, and the tester polls only ~10 ms.
    void Emit(std::uint8_t b, Clock::time_point notBefore = {}) {
        auto start = std::max(clock_.Now(), notBefore);
        // When paced, start becomes the moment the byte has gone out in full. With a byteTime of 1
        // ms, a byte wanted at 10 ms on a line taken until 12 ms is put at 13 ms, and lineFreeAt_
        // moves there too.
        if (s_.timing.paceBytes) {
            start = std::max(start, lineFreeAt_) + s_.timing.byteTime;
            lineFreeAt_ = start;
        }
        SleepUntil(start);
        line_.Put(b);
    }

    // The tester's next byte before `deadline`, or none. A break ends the
    // unit's business: it is handed to the wake-up detector.
    std::optional<LineEvent> ReadByte(Clock::time_point deadline) {
        for (;;) {
            LineEvent ev = line_.Next(deadline, st_);
            switch (ev.kind) {
                case LineEvent::Kind::kStopped:
                    throw Stopped{};
                case LineEvent::Kind::kTimeout:
                    return std::nullopt;
                case LineEvent::Kind::kByte:
                    lastHeard_ = ev.at;
                    return ev;
                case LineEvent::Kind::kBreakOn:
                case LineEvent::Kind::kBreakOff:
                case LineEvent::Kind::kBreakMark:
                    // Fed before the throw, or the detector would miss this break and the tester's
                    // wake-up pattern would lack its first half.
                    wake_.Feed(ev);
                    lastHeard_ = ev.at;
                    throw Interrupted{};
            }
        }
    }

    // Returns after a recognised wake-up or, on a line that offers by itself, after a quiet spell.
    // Synchronise follows in both cases.
    void WaitForWakeUp() {
        for (;;) {
            // The deadline hangs on the release time, so stray bytes are dropped without putting
            // it off. A new break clears Woken and sends the loop back to watching for a pattern.
            if (wake_.Woken()) {
                // Let the tester finish its release and purge its input first.
                LineEvent ev = line_.Next(wake_.ReleaseAt() + s_.timing.syncDelay, st_);
                if (ev.kind == LineEvent::Kind::kStopped) throw Stopped{};
                if (ev.kind == LineEvent::Kind::kTimeout) {
                    wake_.Consume();
                    log_->WakeUp();
                    Note("wake-up");
                    return;
                }
                if (ev.kind != LineEvent::Kind::kByte) wake_.Feed(ev);  // a new pattern begins
                continue;
            }
            bool offer = autoSync_ && !wake_.LineLow();
            // The one second used when no offer is possible has no meaning for the protocol: its
            // timeout just goes round the loop again.
            auto deadline = offer ? lastHeard_ + s_.timing.autoSyncQuiet : clock_.Now() + 1s;
            LineEvent ev = line_.Next(deadline, st_);
            switch (ev.kind) {
                case LineEvent::Kind::kStopped:
                    throw Stopped{};
                case LineEvent::Kind::kTimeout:
                    if (offer && clock_.Now() >= lastHeard_ + s_.timing.autoSyncQuiet) return;
                    break;
                case LineEvent::Kind::kByte:
                    // Moving lastHeard_ restarts the quiet spell, so the unit does not offer in
                    // the middle of other traffic.
                    lastHeard_ = ev.at;  // not for us: the tester is busy with something
                    break;
                default:
                    wake_.Feed(ev);
                    lastHeard_ = ev.at;
                    break;
            }
        }
    }

    // True as soon as the tester's answer is read, false when the offers are used up; Run then
    // goes back to waiting. A break leaves through Interrupted instead.
    bool Synchronise() {
        // A line without breaks offers again from the quiet spell; after a
        // wake-up the offer is repeated a few times, for a tester that lost a
        // byte of it (its input purged late, or two bytes in one receive event).
        const int offers = autoSync_ ? 1 : std::max(1, s_.timing.syncOffers);
        // A syncOffers of 0 still gives one offer, because of the max above.
        for (int offer = 0; offer < offers; ++offer) {
            log_->SyncOffered();
            for (std::size_t i = 0; i < kSyncBytes.size(); ++i) {
                // The tester handles one byte per receive event: each must come alone.
                Emit(kSyncBytes[i],
                     i > 0 ? clock_.Now() + s_.timing.syncByteGap : Clock::time_point{});
            }
            // On a line without breaks this wait doubles as the quiet spell. If no byte comes,
            // lastHeard_ stays where it was, so the deadline in WaitForWakeUp has already passed
            // and the next offer follows without a second wait.
            auto wait = autoSync_ ? s_.timing.autoSyncQuiet : s_.timing.syncAnswerWait;
            auto deadline = clock_.Now() + wait;
            // Other bytes are skipped and do not extend the deadline.
            while (auto ev = ReadByte(deadline))
                if (ev->byte == kSyncAnswer) return true;
            Note("no answer to the synchronisation");
        }
        return false;
    }

    // Blocks and bytes are counted from 0, byte 0 being the length. The first match in the
    // scenario's order wins, so a second fault of these kinds for the same byte has no effect.
    const LineFault* FaultAt(std::initializer_list<LineFault::Kind> kinds, unsigned block,
                             unsigned byte) const {
        for (const LineFault& f : s_.lineFaults) {
            if (f.dialogue != LineFault::kEveryDialogue && f.dialogue != dialogue_) continue;
            if (std::find(kinds.begin(), kinds.end(), f.kind) == kinds.end()) continue;
            if (f.block == block && f.byte == byte) return &f;
        }
        return nullptr;
    }

    // Here the block number is a count of blocks sent: with 3 the unit sends blocks 0, 1 and 2 and
    // then falls silent, with 0 it sends none.
    bool SilentNow() const {
        for (const LineFault& f : s_.lineFaults)
            if (f.kind == LineFault::Kind::kSilentAfterBlocks &&
                (f.dialogue == LineFault::kEveryDialogue || f.dialogue == dialogue_) &&
                unitBlocks_ >= f.block)
                return true;
        return false;
    }

    // Sends one block, receives one, and lets the tester's title decide what is queued next. The
    // identification blocks go first, one per exchange. It returns normally only for a scripted
    // silence; other endings are thrown.
    void Dialogue() {
        inDialogue_ = true;
        unitBlocks_ = 0;
        testerBlocks_ = 0;
        std::deque<UnitBlock> queue;
        queue.push_back({kTitleIdent, IdentData(IdentField::kOriginalNumber, s_.originalNumber)});
        queue.push_back({kTitleIdent, IdentData(IdentField::kSerialNumber, s_.serialNumber)});
        queue.push_back({kTitleIdent, IdentData(IdentField::kIdNumber, s_.idNumber)});
        queue.push_back(
            {kTitleIdent, IdentData(IdentField::kBoschNumber, s_.boschNumber, s_.boschLead)});
        std::uint8_t counter = 0;
        auto nextAt = clock_.Now() + s_.timing.firstBlockDelay;
        for (;;) {
            if (SilentNow()) {
                Note("falling silent");
                log_->DialogueDropped();
                return;
            }
            SleepUntil(nextAt);
            UnitBlock block;
            if (!queue.empty()) {
                block = std::move(queue.front());
                queue.pop_front();
            }
            SendBlock(counter, block);
            ++unitBlocks_;
            TesterBlock tb = ReceiveBlock();
            ++testerBlocks_;
            // The unit continues from the tester's counter: it sends 0, the tester 1, the unit 2.
            // If the block was too short to hold a counter, adding 2 to its own gives the same
            // step. The cast wraps 255 + 1 to 0.
            counter =
                static_cast<std::uint8_t>(tb.bytes.size() >= 2 ? tb.bytes[1] + 1 : counter + 2);
            // Length, counter, title and end byte make four bytes; a shorter block is treated as
            // an acknowledgement.
            std::uint8_t title = tb.bytes.size() >= 4 ? tb.bytes[2] : kTitleAck;
            if (title == kTitleReadFaults) {
                log_->FaultsRead();
                // Identification blocks still waiting are dropped, so the fault data comes in the
                // very next block.
                queue.clear();
                for (auto& data :
                     SplitFaultData(FaultData(faults_, s_.zeroRecordWhenEmpty), s_.faultSplit))
                    queue.push_back({kTitleFaultData, std::move(data)});
                queue.push_back({kTitleAck, {}});  // no data: the end of the list
            } else if (title == kTitleClearFaults) {
                // Blocks already queued are still sent; with none left, the reply is an empty
                // acknowledgement.
                faults_.clear();
                log_->SetStoredFaults(faults_);
                log_->FaultsCleared();
                Note("stored faults cleared");
            }
            nextAt = tb.endAt + s_.timing.blockGap;
        }
    }

    // SendBlock does not learn of the fault and goes on expecting the complement of the intended
    // byte. With a flip of 0x01, 0x03 goes out as 0x02; a tester that answers 0xFD is logged as
    // wrong, since 0xFC was expected. After a dropped byte the unit still waits for an answer.
    void PutUnitByte(std::uint8_t b, unsigned index, Clock::time_point notBefore) {
        using K = LineFault::Kind;
        const LineFault* f = FaultAt({K::kDropUnitByte, K::kDuplicateUnitByte, K::kCorruptUnitByte},
                                     unitBlocks_, index);
        if (!f) return Emit(b, notBefore);
        switch (f->kind) {
            case K::kDropUnitByte:
                Note("line fault: byte dropped");
                return;
            case K::kDuplicateUnitByte:
                Note("line fault: byte doubled");
                Emit(b, notBefore);
                return Emit(b);
            default:
                Note("line fault: byte corrupted");
                return Emit(static_cast<std::uint8_t>(b ^ f->flip), notBefore);
        }
    }

    void SendBlock(std::uint8_t counter, const UnitBlock& block) {
        std::vector<std::uint8_t> bytes;
        // The length counts what follows it: counter, title, data and end byte. Ten data bytes
        // give 13, with 14 bytes in the block. More than 252 data bytes would not fit the one-byte
        // length.
        bytes.push_back(static_cast<std::uint8_t>(block.data.size() + 3));
        bytes.push_back(counter);
        bytes.push_back(block.title);
        bytes.insert(bytes.end(), block.data.begin(), block.data.end());
        bytes.push_back(kEndByte);
        Note("unit   " + Hex(bytes));
        for (unsigned i = 0; i < bytes.size(); ++i) {
            PutUnitByte(bytes[i], i,
                        i > 0 ? clock_.Now() + s_.timing.byteDelay : Clock::time_point{});
            if (i + 1 == bytes.size()) break;  // the end byte is not answered
            auto ev = ReadByte(clock_.Now() + s_.timing.silenceTimeout);
            if (!ev) {
                Note("no complement for byte " + std::to_string(i) + " of the unit's block");
                log_->MissingComplement();
                throw Silence{};
            }
            // A wrong complement is logged and the block carries on; only a missing one ends the
            // dialogue.
            if (ev->byte != static_cast<std::uint8_t>(bytes[i] ^ 0xFF)) {
                Note("wrong complement for a byte of the unit's block");
                log_->WrongComplement();
            }
        }
        // Reached after the end byte, so a block cut short by silence or a break is not logged.
        log_->UnitBlock(std::move(bytes));
    }

    // Sends the complement, 0xFC for 0x03, unless a line fault applies. A flip is applied on top
    // of the complement, so 0x01 turns 0xFC into 0xFD.
    void Answer(std::uint8_t b, unsigned index) {
        using K = LineFault::Kind;
        std::uint8_t c = b ^ 0xFF;
        if (const LineFault* f =
                FaultAt({K::kMissComplement, K::kWrongComplement}, testerBlocks_, index)) {
            if (f->kind == K::kMissComplement) {
                Note("line fault: complement left out");
                return;
            }
            Note("line fault: wrong complement");
            c ^= f->flip;
        }
        Emit(c, clock_.Now() + s_.timing.complementDelay);
    }

    TesterBlock ReceiveBlock() {
        TesterBlock tb;
        auto ev = ReadByte(clock_.Now() + s_.timing.silenceTimeout);
        if (!ev) {
            Note("no tester block");
            throw Silence{};
        }
        const std::uint8_t length = ev->byte;
        tb.bytes.push_back(length);
        tb.endAt = ev->at;
        Answer(length, 0);
        // A length of 3 means three more bytes, four in the block. The last gets no complement, as
        // in SendBlock. A length of 0 leaves a one-byte block, which Dialogue takes as an
        // acknowledgement.
        for (unsigned k = 1; k <= length; ++k) {
            ev = ReadByte(clock_.Now() + s_.timing.silenceTimeout);
            if (!ev) {
                Note("tester block cut short after " + std::to_string(k) + " bytes");
                throw Silence{};
            }
            tb.bytes.push_back(ev->byte);
            tb.endAt = ev->at;
            if (k < length) Answer(ev->byte, k);
        }
        Note("tester " + Hex(tb.bytes));
        log_->TesterBlock(tb.bytes);
        return tb;
    }

    // Declared ahead of lastHeard_, which the constructor initialises from it; members are
    // initialised in the order of declaration.
    vpdiag::Clock& clock_;
    UnitLine& line_;
    const Scenario& s_;
    std::shared_ptr<UnitLog> log_;
    std::stop_token st_;
    Trace trace_;
    std::vector<FaultRecord> faults_;
    const bool autoSync_;
    WakeDetector wake_;
    Clock::time_point lastHeard_;
    Clock::time_point lineFreeAt_{};
    unsigned dialogue_ = ~0u;  // the first synchronisation makes it 0
    bool inDialogue_ = false;
    // Both counters go up after a block is complete, so during a block they hold its index, which
    // is what FaultAt compares.
    unsigned unitBlocks_ = 0;
    unsigned testerBlocks_ = 0;
};

}  // namespace

// Recognises a wake-up from break edges or from bare marks. With edges, low from 0 to 200 ms and
// from 400 to 900 ms passes the length and gap checks, and the release is at 900 ms.
void WakeDetector::Feed(const LineEvent& ev) {
    switch (ev.kind) {
        case LineEvent::Kind::kBreakOn:
            // A repeated report must not move the start, or the break would be measured too short.
            if (!low_) {
                low_ = true;
                lowSince_ = ev.at;
            }
            woken_ = false;
            break;
        case LineEvent::Kind::kBreakOff: {
            if (!low_) break;
            low_ = false;
            auto len = ev.at - lowSince_;
            if (len >= kSecondBreakMin && havePrev_ && prevLen_ >= kFirstBreakMin &&
                lowSince_ - prevEnd_ <= kReleaseMax) {
                woken_ = true;
                releaseAt_ = ev.at;
                havePrev_ = false;
            } else {
                // A break that completes no pattern becomes the candidate for the first one. After
                // a 50 ms glitch, breaks of 200 ms and 500 ms therefore still wake the unit if the
                // pauses are short enough.
                havePrev_ = true;
                prevEnd_ = ev.at;
                prevLen_ = len;
            }
            break;
        }
        case LineEvent::Kind::kBreakMark:
            // Marks at 0 and 400 ms are a pattern, with the release assumed at 900 ms. A mark too
            // close or too late replaces the earlier one and is measured against the next.
            if (haveMark_ && ev.at - lastMark_ >= kMarkGapMin && ev.at - lastMark_ <= kMarkGapMax) {
                woken_ = true;
                releaseAt_ = ev.at + kSecondBreakAssumed;
                haveMark_ = false;
            } else {
                woken_ = false;
                haveMark_ = true;
                lastMark_ = ev.at;
            }
            break;
        default:
            break;
    }
}

// Runs the unit on the calling thread and returns once a stop is noticed. The line, scenario and
// clock must stay alive until then.
void RunUnit(UnitLine& line, const Scenario& scenario, std::shared_ptr<UnitLog> log,
             std::stop_token st, Trace trace, vpdiag::Clock& clock) {
    ControlUnit(line, scenario, std::move(log), std::move(st), std::move(trace), clock).Run();
}

}  // namespace vpsim
