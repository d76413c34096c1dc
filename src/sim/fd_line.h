// The simulated unit on a file descriptor: the master side of a
// pseudo-terminal (the tester opens the slave) or a real serial device.
//
// A pseudo-terminal carries no breaks, so there the unit offers its
// synchronisation by itself after a quiet spell, again and again until the
// tester answers it. A serial device is set to 9600 8E1 raw with breaks
// marked in the input (PARMRK): a break reads as 0xFF 0x00 0x00, a byte with a
// parity or framing error as 0xFF 0x00 b, and a real 0xFF as 0xFF 0xFF.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <random>
#include <stop_token>
#include <string>
#include <vector>

#include "clock/clock.h"
#include "sim/adapter_profile.h"
#include "sim/control_unit.h"
#include "sim/scenario.h"
#include "sim/unit_line.h"
#include "sim/unit_log.h"

namespace vpsim {

// Undoes the marking of a serial device's input.
class ParmrkDecoder {
  public:
    struct Out {
        enum class Kind { kByte, kBreak, kBadByte } kind;
        std::uint8_t byte;
        bool operator==(const Out&) const = default;
    };
    void Feed(std::uint8_t in, std::vector<Out>& out);

  private:
    int state_ = 0;  // 0 plain, 1 after 0xFF, 2 after 0xFF 0x00
};

struct ServeOptions {
    enum class Kind { kPty, kDevice };
    Kind kind = Kind::kPty;
    // Write every byte from the tester straight back, as the one-wire K-line
    // does. Off when a real K-line adapter echoes by itself.
    bool echo = true;
    // The unit's own bytes come back on its input (the unit sits on a one-wire
    // adapter too): each is read back and dropped.
    bool ownEcho = false;
    // Late bytes, as a busy machine or a slow adapter delivers them: each byte
    // for the tester (an echo, a complement, a byte of a block) is held back,
    // with the chance delayPercent in 100, by 1 to delayMaxMs ms, drawn from a
    // generator seeded with delaySeed. Bytes never overtake each other: one held
    // back holds up those behind it. 0: no delays.
    unsigned delayMaxMs = 0;
    unsigned delayPercent = 10;
    std::uint32_t delaySeed = 1;
    // The tester's adapter (adapter_profile.h); none: the ideal line. On a
    // pseudo-terminal, where breaks do not travel, its latency and its power
    // apply; a profile without breaks keeps the unit from offering its
    // synchronisation by itself. Takes the place of the delays above.
    const AdapterProfile* adapter = nullptr;
    Trace trace;
};

class FdLine : public UnitLine {
  public:
    // Does not own `fd`. Throws std::system_error when the stop signal cannot be set up.
    // The line's times (what it stamps, when a held byte is due, how long it
    // polls) are read from `clock`, the unit's; the waits themselves are the
    // descriptor's, in real time.
    FdLine(int fd, ServeOptions options, vpdiag::Clock& clock = vpdiag::SystemClock());
    ~FdLine() override;
    FdLine(const FdLine&) = delete;
    FdLine& operator=(const FdLine&) = delete;

    LineEvent Next(Clock::time_point deadline, std::stop_token st) override;
    void Idle(Clock::time_point deadline, std::stop_token st) override;
    void Put(std::uint8_t b) override;
    bool SeesBreaks() const override { return options_.kind == ServeOptions::Kind::kDevice; }
    bool OffersByItself() const override;
    // On a pseudo-terminal whose own slave is closed (Pty::CloseOwnSlave):
    // whether a tester has the slave open.
    bool TesterPresent() override;

  private:
    // Waits for input until `deadline`, reads it, echoes it, queues it.
    // False when the wait ended without input.
    bool Serve(Clock::time_point deadline, std::stop_token st);
    // A byte for the tester: written now, or held back (see ServeOptions).
    void ToTester(std::uint8_t b);
    // Writes the held bytes that are due.
    void WriteDue();
    void WriteNow(const std::uint8_t* buf, std::size_t n);

    vpdiag::Clock& clock_;
    int fd_;
    int wakeFd_ = -1;
    ServeOptions options_;
    ParmrkDecoder decoder_;
    std::deque<LineEvent> events_;
    unsigned ownEchoPending_ = 0;
    struct Held {
        Clock::time_point due;
        std::uint8_t byte;
    };
    std::deque<Held> held_;
    Clock::time_point lastDue_{};
    std::mt19937 delayRandom_;
    std::optional<AdapterSide> adapter_;  // a profile other than the ideal line
};

// Serves the scenario on an open pseudo-terminal master or serial device
// until `st` asks to stop, the unit and its line on `clock`. Does not close `fd`.
void ServeOnFd(int fd, const Scenario& scenario, const ServeOptions& options, std::stop_token st,
               std::shared_ptr<UnitLog> log = nullptr,
               vpdiag::Clock& clock = vpdiag::SystemClock());

// A new pseudo-terminal, its slave raw. The slave stays open here as well,
// so that the master never reads a hang-up while no tester has it open.
class Pty {
  public:
    static Pty Open();  // throws std::system_error
    Pty(Pty&& other) noexcept;
    Pty& operator=(Pty&& other) noexcept;
    ~Pty();

    int Master() const { return master_; }
    // Lets the master tell whether a tester has the slave open (it reads a
    // hang-up while nobody has). The slave's settings stay for the tester.
    void CloseOwnSlave();
    const std::string& SlavePath() const { return slavePath_; }

  private:
    Pty() = default;
    int master_ = -1;
    int slave_ = -1;
    std::string slavePath_;
};

// A serial device at 9600 8E1, raw, non-blocking, breaks and errors marked.
// Throws std::system_error.
int OpenSerialDevice(const std::string& path);
// Raw 9600 8N1 or 8E1 on a terminal descriptor; `markBreaks` as for a serial
// device. A pseudo-terminal has no parity: asking it for one fails.
// False with errno set on failure.
bool SetRawLine(int fd, bool markBreaks, bool evenParity);

}  // namespace vpsim
